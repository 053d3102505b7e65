// Values of the build (settings/build-settings.json), under the names the page uses.
const build = __KORVEN_SETTINGS__;

export const settings = Object.freeze({
  development: build.flavour === 'development',
  /** Absolute HTTPS URL of the service's API, without a trailing "/". */
  apiBaseUrl: build.api_base_url,
  apiKey: build.api_key,
  /** TLS server name for a custom link that names none. */
  defaultSni: build.default_sni,
  telegramBotLink: build.telegram_bot_link,
  telegramBotName: build.telegram_bot_name,
  supportBotLink: build.support_bot_link,
  paymentSource: build.payment_source,
  userAgent: build.user_agent,
});
