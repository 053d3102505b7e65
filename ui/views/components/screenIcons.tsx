// Icons shown only by views shipped as scripts of their own (the account panels of the sign-in
// screen, settings, payment), kept out of the main script.
import { LineIcon, type IconProps } from './icons';

export const PlaneIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M22 2L11 13" />
    <path d="M22 2L15 22L11 13L2 9L22 2Z" />
  </LineIcon>
);


export const ExternalIcon = (p: IconProps) => (
  <LineIcon size={16} {...p}>
    <path d="M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6" />
    <polyline points="15 3 21 3 21 9" />
    <line x1="10" y1="14" x2="21" y2="3" />
  </LineIcon>
);


export const BackIcon = (p: IconProps) => (
  <LineIcon size={20} {...p}>
    <path d="M19 12H5M12 19l-7-7 7-7" />
  </LineIcon>
);


export const ChevronIcon = (p: IconProps) => (
  <LineIcon size={16} {...p}>
    <path d="M9 18l6-6-6-6" />
  </LineIcon>
);


export const CryptoIcon = (p: IconProps) => (
  <LineIcon size={20} {...p}>
    <circle cx="12" cy="12" r="10" />
    <path d="M9 12h6M12 9v6" />
  </LineIcon>
);


export const CardIcon = (p: IconProps) => (
  <LineIcon size={20} {...p}>
    <rect x="1" y="4" width="22" height="16" rx="2" />
    <line x1="1" y1="10" x2="23" y2="10" />
  </LineIcon>
);


export const CheckIcon = (p: IconProps) => (
  <LineIcon size={18} strokeWidth={3} {...p}>
    <polyline points="20 6 9 17 4 12" />
  </LineIcon>
);


export const ClockIcon = (p: IconProps) => (
  <LineIcon size={64} strokeWidth={1.5} {...p}>
    <circle cx="12" cy="12" r="10" />
    <polyline points="12 6 12 12 16 14" />
  </LineIcon>
);


export const TickIcon = (p: IconProps) => (
  <LineIcon size={40} {...p}>
    <polyline points="8 12 11 15 16 9" />
  </LineIcon>
);


export const CrossCircleIcon = (p: IconProps) => (
  <LineIcon size={64} strokeWidth={1.5} {...p}>
    <circle cx="12" cy="12" r="10" />
    <line x1="15" y1="9" x2="9" y2="15" />
    <line x1="9" y1="9" x2="15" y2="15" />
  </LineIcon>
);

export const MailIcon = (p: IconProps) => (
  <LineIcon size={48} strokeWidth={1.5} {...p}>
    <rect x="2" y="4" width="20" height="16" rx="2" />
    <path d="M22 4L12 13L2 4" />
  </LineIcon>
);

export const ChatIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" />
  </LineIcon>
);
