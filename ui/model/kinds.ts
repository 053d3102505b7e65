// Kinds of values the page reads from outside (service replies, the kept record): each says why a
// value is not of its kind, so a reply of the wrong shape becomes a clear failure instead of a cast.

export interface Kind<T> {
  readonly name: string;
  /** Why `value` is not of this kind, or null when it is. */
  problem(value: unknown): string | null;
  /** Type marker only; never set. */
  readonly _type?: T;
}

export function is<T>(kind: Kind<T>, value: unknown): value is T {
  return kind.problem(value) === null;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function simple<T>(name: string, test: (value: unknown) => boolean): Kind<T> {
  return { name, problem: (value) => (test(value) ? null : `is not ${name}`) };
}

export const text = simple<string>('a text', (value) => typeof value === 'string');
export const nonEmptyText = simple<string>('a non-empty text', (value) => typeof value === 'string' && value !== '');
export const number = simple<number>('a number', (value) => typeof value === 'number' && Number.isFinite(value));
export const boolean = simple<boolean>('true or false', (value) => typeof value === 'boolean');
export const port = simple<number>(
  'a port',
  (value) => typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= 65535,
);
export const jsonObject = simple<Record<string, unknown>>('an object', isRecord);

export function nullable<T>(kind: Kind<T>): Kind<T | null> {
  return { name: `${kind.name} or null`, problem: (value) => (value === null ? null : kind.problem(value)) };
}

/** A member that may be missing. */
export function optional<T>(kind: Kind<T>): Kind<T | undefined> {
  return { name: kind.name, problem: (value) => (value === undefined ? null : kind.problem(value)) };
}

/** A member that may be missing or null, but not of another kind. */
export const loose = <T>(kind: Kind<T>): Kind<T | null | undefined> => optional(nullable(kind));

export function oneOf<A, B>(a: Kind<A>, b: Kind<B>): Kind<A | B> {
  const name = `${a.name} or ${b.name}`;
  return { name, problem: (value) => (a.problem(value) === null || b.problem(value) === null ? null : `is not ${name}`) };
}

type Shape<T> = { [K in keyof T]-?: Kind<T[K]> };

/** An object with these members; members it does not name are allowed and left alone. */
export function record<T>(shape: Shape<T>): Kind<T> {
  return {
    name: 'an object',
    problem(value) {
      if (!isRecord(value)) return 'is not an object';
      for (const [member, kind] of Object.entries(shape) as [string, Kind<unknown>][]) {
        const problem = kind.problem(value[member]);
        if (problem !== null) return value[member] === undefined ? `lacks "${member}"` : `"${member}" ${problem}`;
      }
      return null;
    },
  };
}

export function list<T>(kind: Kind<T>): Kind<T[]> {
  return {
    name: 'a list',
    problem(value) {
      if (!Array.isArray(value)) return 'is not a list';
      for (const [index, entry] of value.entries()) {
        const problem = kind.problem(entry);
        if (problem !== null) return `entry ${index} ${problem}`;
      }
      return null;
    },
  };
}

/** The value as `T`, or an Error whose message says what is wrong with it. */
export function read<T>(kind: Kind<T>, value: unknown, what: string): T | Error {
  if (is(kind, value)) return value;
  return new Error(`${what} ${kind.problem(value)}`);
}
