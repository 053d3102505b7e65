// The JSX runtime as plain bindings. React ships it as CommonJS, whose members the bundler calls as
// `(0, runtime.jsx)(…)` at every element; through these bindings each call is one short name.
import * as runtime from 'react/jsx-runtime';

export const jsx = runtime.jsx;
export const jsxs = runtime.jsxs;
export const Fragment = runtime.Fragment;
