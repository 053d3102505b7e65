// Values of the build, injected by vite.config.ts from settings/build-settings.json.
declare const __KORVEN_SETTINGS__: {
  flavour: 'production' | 'development';
  api_base_url: string;
  api_key: string;
  default_sni: string;
  telegram_bot_link: string;
  telegram_bot_name: string;
  support_bot_link: string;
  font_css_origin: string;
  font_file_origin: string;
  user_agent: string;
  payment_source: string;
};

declare module '*.module.css' {
  const classes: Readonly<Record<string, string>>;
  export default classes;
}
