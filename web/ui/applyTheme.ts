// Putting a theme on the document root.
import { DEFAULT_CUSTOM_THEME, THEME_IDS, type CustomThemePalette } from '@/data/uiStore';
import { buildCustomThemeVars, CUSTOM_THEME_VARS, isDarkColor } from './themeColors';

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

/** Custom colours as stored, each replaced by its default unless it is `#rrggbb`. */
export function safeCustomTheme(palette: unknown): CustomThemePalette {
  const p = palette && typeof palette === 'object' ? (palette as Record<string, unknown>) : {};
  const pick = (key: keyof CustomThemePalette) => {
    const v = p[key];
    return typeof v === 'string' && HEX_COLOR.test(v) ? v : DEFAULT_CUSTOM_THEME[key];
  };
  return { background: pick('background'), primary: pick('primary'), card: pick('card'), sidebar: pick('sidebar') };
}

/** Puts the chosen theme on the document root: a class, or the custom colours inline. */
export function applyTheme(theme: string, customTheme: CustomThemePalette): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  root.classList.remove(...THEME_IDS);
  clearCustomThemeVars();
  root.style.removeProperty('color-scheme');
  if (theme === 'custom') {
    const palette = safeCustomTheme(customTheme);
    applyCssVars(buildCustomThemeVars(palette));
    // native controls (date fields) follow the custom background
    root.style.setProperty('color-scheme', isDarkColor(palette.background) ? 'dark' : 'light');
  } else if ((THEME_IDS as readonly string[]).includes(theme)) root.classList.add(theme);
}

export function applyCssVars(vars: Record<string, string>): void {
  if (typeof document === 'undefined') return;
  const style = document.documentElement.style;
  for (const [name, value] of Object.entries(vars)) style.setProperty(name, value);
}

export function clearCustomThemeVars(): void {
  if (typeof document === 'undefined') return;
  const style = document.documentElement.style;
  for (const name of CUSTOM_THEME_VARS) style.removeProperty(name);
}
