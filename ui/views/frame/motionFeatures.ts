// The animation library's DOM features (animate, exit, hover, tap, focus, in-view), fetched as a
// chunk of their own after the first screen so the main script carries only the small core.
export { domAnimation as default } from 'framer-motion';
