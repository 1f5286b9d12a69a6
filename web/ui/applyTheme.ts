// Putting a theme on the document root.
import { THEME_IDS, type CustomThemePalette } from '@/data/uiStore';
import { buildCustomThemeVars, CUSTOM_THEME_VARS } from './themeColors';

/** Puts the chosen theme on the document root: a class, or the custom colours inline. */
export function applyTheme(theme: string, customTheme: CustomThemePalette): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  root.classList.remove(...THEME_IDS);
  clearCustomThemeVars();
  if (theme === 'custom') applyCssVars(buildCustomThemeVars(customTheme));
  else if ((THEME_IDS as readonly string[]).includes(theme)) root.classList.add(theme);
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
