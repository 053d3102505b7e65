// The account service client: every call goes through the host's `fetch_api`.
import type { Host } from './host';
import { isRecord, read } from './kinds';
import { settings } from './settings';
import { fetchResponseKind, type ApiResult, type FetchResponse } from './types';

export type HttpMethod = 'GET' | 'POST';

export function apiResult(response: FetchResponse): ApiResult {
  let data: unknown;
  try {
    data = JSON.parse(response.body);
  } catch {
    data = response.body;
  }
  return { ok: response.status >= 200 && response.status < 300, status: response.status, data };
}

/**
 * One call of the service API. A rejected command is not caught: the calling action turns it
 * into its own result. `request` members go out in the order the object lists them.
 */
export async function apiRequest(
  host: Host,
  method: HttpMethod,
  path: string,
  token: string | null,
  request?: object | null,
  withApiKey = false,
): Promise<ApiResult> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (withApiKey) headers['X-API-Key'] = settings.apiKey;
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await host.invoke('fetch_api', {
    method,
    url: settings.apiBaseUrl + path,
    headers,
    body: request == null ? null : JSON.stringify(request),
  });
  return checkedResult(response);
}

/** A plain GET of an absolute URL (the subscription document): no headers, no body. */
export async function apiGetUrl(host: Host, url: string): Promise<ApiResult> {
  return checkedResult(await host.invoke('fetch_api', { method: 'GET', url, headers: null, body: null }));
}

/** The result of a host answer, which must be an HTTP exchange; anything else fails the request. */
function checkedResult(answer: unknown): ApiResult {
  const response = read(fetchResponseKind, answer, 'fetch_api answer');
  if (response instanceof Error) {
    console.warn('[Config]', response.message);
    throw new Error(MALFORMED_REPLY_TEXT);
  }
  return apiResult(response);
}

/** A member of a reply's data, or undefined when the data is no object or lacks it. */
export function replyMember(data: unknown, name: string): unknown {
  return isRecord(data) ? data[name] : undefined;
}

/**
 * A reply member as text for the user: texts as they are, a list of field errors as their
 * messages joined, other values as JSON. Empty when absent.
 */
export function replyText(data: unknown, name: string): string {
  return readableText(replyMember(data, name));
}

function readableText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  if (Array.isArray(value)) return value.map(readableText).filter((part) => part !== '').join('; ');
  if (isRecord(value)) {
    for (const key of ['msg', 'message', 'detail']) {
      const member = value[key];
      if (typeof member === 'string') return member;
    }
  }
  return JSON.stringify(value);
}

export const NETWORK_ERROR_TEXT = 'Ошибка сети';
export const MALFORMED_REPLY_TEXT = 'Некорректный ответ сервера';

/** The text of a caught failure for an action's result; a rejected command carries none of its own. */
export function failureMessage(failure: unknown): string {
  return failure instanceof Error && failure.message ? failure.message : NETWORK_ERROR_TEXT;
}

/** The text of a host rejection as it came (connection errors are shown unchanged). */
export function rejectionText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
