import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './views/styles/global.css';
import { App } from './views/frame/App';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
