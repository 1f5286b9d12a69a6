// Colour arithmetic for the custom theme: from the four colours the user
// picks to every CSS variable the theme sets. Pure; no document access.
import type { CustomThemePalette } from '@/data/uiStore';

export const CUSTOM_THEME_VARS = [
  '--background',
  '--foreground',
  '--muted',
  '--muted-foreground',
  '--accent',
  '--accent-foreground',
  '--secondary',
  '--secondary-foreground',
  '--border',
  '--input',
  '--card',
  '--card-foreground',
  '--popover',
  '--popover-foreground',
  '--primary',
  '--primary-foreground',
  '--ring',
  '--sidebar',
  '--sidebar-foreground',
  '--sidebar-primary',
  '--sidebar-primary-foreground',
  '--sidebar-accent',
  '--sidebar-accent-foreground',
  '--sidebar-border',
  '--sidebar-ring',
] as const;

export type Rgb = { r: number; g: number; b: number };

export function hexToRgb(hex: string): Rgb {
  const h = hex.replace('#', '');
  return {
    r: parseInt(h.slice(0, 2), 16),
    g: parseInt(h.slice(2, 4), 16),
    b: parseInt(h.slice(4, 6), 16),
  };
}

export function rgbToHex({ r, g, b }: Rgb): string {
  const part = (c: number) =>
    Math.round(Math.min(255, Math.max(0, c)))
      .toString(16)
      .padStart(2, '0');
  return `#${part(r)}${part(g)}${part(b)}`;
}

export function relativeLuminance(hex: string): number {
  const { r, g, b } = hexToRgb(hex);
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function isDarkColor(hex: string): boolean {
  return relativeLuminance(hex) < 0.4;
}

export function mixColors(a: string, b: string, t: number): string {
  const x = hexToRgb(a);
  const y = hexToRgb(b);
  return rgbToHex({ r: x.r + (y.r - x.r) * t, g: x.g + (y.g - x.g) * t, b: x.b + (y.b - x.b) * t });
}

export function lighten(c: string, t: number): string {
  return mixColors(c, '#ffffff', t);
}

export function darken(c: string, t: number): string {
  return mixColors(c, '#000000', t);
}

export function buildCustomThemeVars(palette: CustomThemePalette): Record<(typeof CUSTOM_THEME_VARS)[number], string> {
  const { background, primary, card, sidebar } = palette;
  const bgDark = isDarkColor(background);
  const sideDark = isDarkColor(sidebar);
  const primDark = isDarkColor(primary);
  const fg = bgDark ? '#f0f0f0' : '#1a1a1a';
  const sideFg = sideDark ? '#f0f0f0' : '#1a1a1a';
  const primFg = primDark ? '#f0f0f0' : '#0a0a0a';
  const muted = bgDark ? lighten(background, 0.1) : darken(background, 0.08);
  const border = bgDark ? lighten(background, 0.15) : darken(background, 0.15);
  const sideAccent = sideDark ? lighten(sidebar, 0.08) : darken(sidebar, 0.08);
  const sideBorder = sideDark ? lighten(sidebar, 0.12) : darken(sidebar, 0.12);
  return {
    '--background': background,
    '--foreground': fg,
    '--muted': muted,
    '--muted-foreground': bgDark ? '#a0a0a0' : '#707070',
    '--accent': muted,
    '--accent-foreground': fg,
    '--secondary': muted,
    '--secondary-foreground': fg,
    '--border': border,
    '--input': border,
    '--card': card,
    '--card-foreground': fg,
    '--popover': card,
    '--popover-foreground': fg,
    '--primary': primary,
    '--primary-foreground': primFg,
    '--ring': primary,
    '--sidebar': sidebar,
    '--sidebar-foreground': sideFg,
    '--sidebar-primary': primary,
    '--sidebar-primary-foreground': primFg,
    '--sidebar-accent': sideAccent,
    '--sidebar-accent-foreground': sideFg,
    '--sidebar-border': sideBorder,
    '--sidebar-ring': primary,
  };
}
