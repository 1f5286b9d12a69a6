// The theme presets offered on the Settings page, their swatch colours, and
// the check that custom colours are plain `#rrggbb` before they are applied.
import type { ThemeId } from '@/data/uiStore';
import { safeCustomTheme } from '@/ui/applyTheme';

export interface ThemePreset {
  id: ThemeId;
  label: string;
  description: string;
}

export const THEME_PRESETS: readonly ThemePreset[] = [
  { id: 'dark', label: 'Dark', description: 'Dark grays, indigo accent' },
  { id: 'light', label: 'Light', description: 'Clean white/gray' },
  { id: 'midnight', label: 'Midnight', description: 'Deep navy, electric blue' },
  { id: 'felt', label: 'Felt', description: 'Poker table green, gold accent' },
  { id: 'rose', label: 'Rose', description: 'Soft blush, warm pink tones' },
  { id: 'dark-rose', label: 'Dark Rose', description: 'Dark mode with rose accents' },
  { id: 'ocean', label: 'Ocean', description: 'Deep sea, teal accent' },
  { id: 'amber', label: 'Amber', description: 'Warm honey, golden tones' },
  { id: 'dark-amber', label: 'Dark Amber', description: 'Dark mode with amber accents' },
  { id: 'custom', label: 'Custom', description: 'Your own color palette' },
];

export interface SwatchColors {
  background: string;
  card: string;
  accent: string;
}

const SWATCHES: Readonly<Record<string, SwatchColors>> = Object.freeze(
  Object.assign(Object.create(null) as Record<string, SwatchColors>, {
    dark: { background: '#161616', card: '#1c1c1c', accent: '#6366f1' },
    light: { background: '#f5f5f5', card: '#ffffff', accent: '#4338ca' },
    midnight: { background: '#0d1221', card: '#131c32', accent: '#3b82f6' },
    felt: { background: '#0e1a0e', card: '#152515', accent: '#c8b030' },
    rose: { background: '#fdf5f5', card: '#ffffff', accent: '#d13535' },
    'dark-rose': { background: '#181214', card: '#1e1619', accent: '#e03838' },
    ocean: { background: '#0d1619', card: '#111e22', accent: '#1ab4c4' },
    amber: { background: '#fafaee', card: '#ffffff', accent: '#c07d15' },
    'dark-amber': { background: '#17160d', card: '#1e1c10', accent: '#c88020' },
  }),
);

/** Colours of a theme's swatch; an unknown id draws the dark one. */
export function swatchColors(themeId: string, customTheme: unknown): SwatchColors {
  if (themeId === 'custom') {
    const c = safeCustomTheme(customTheme);
    return { background: c.background, card: c.card, accent: c.primary };
  }
  return SWATCHES[themeId] ?? SWATCHES.dark;
}

export const CURRENCIES = [
  { value: 'USD', label: 'USD ($)' },
  { value: 'EUR', label: 'EUR (€)' },
  { value: 'GBP', label: 'GBP (£)' },
  { value: 'CAD', label: 'CAD ($)' },
] as const;

export type Currency = (typeof CURRENCIES)[number]['value'];

export function isCurrency(value: unknown): value is Currency {
  return CURRENCIES.some((c) => c.value === value);
}

/** The password change's checks, in the order the form applies them; null when it may go to the backend. */
export function passwordProblem(password: string, confirm: string): string | null {
  if (password !== confirm) return 'Passwords do not match';
  if (password.length < 6) return 'Password must be at least 6 characters';
  return null;
}
