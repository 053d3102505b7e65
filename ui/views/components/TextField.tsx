// A text input whose placeholder doubles as its accessible name, as every form here shows it.
import type { InputHTMLAttributes } from 'react';

type TextFieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'placeholder'> & {
  label: string;
  value: string;
  onValueChange: (text: string) => void;
};

export function TextField({ label, value, onValueChange, className = 'input', ...rest }: TextFieldProps) {
  return (
    <input
      className={className}
      placeholder={label}
      aria-label={label}
      value={value}
      onChange={(e) => onValueChange(e.target.value)}
      {...rest}
    />
  );
}
