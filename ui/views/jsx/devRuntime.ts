// The development JSX runtime (tests and the dev server) behind the same import source as runtime.ts.
export { jsxDEV, Fragment } from 'react/jsx-dev-runtime';
