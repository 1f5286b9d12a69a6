// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_CUSTOM_THEME } from '@/data/uiStore';
import { applyCssVars, applyTheme, clearCustomThemeVars } from './applyTheme';
import {
  buildCustomThemeVars,
  CUSTOM_THEME_VARS,
  hexToRgb,
  isDarkColor,
  mixColors,
  relativeLuminance,
  rgbToHex,
} from './themeColors';

beforeEach(() => {
  document.documentElement.className = '';
  document.documentElement.removeAttribute('style');
});

describe('theme', () => {
  it('applyTheme swaps the root class; custom adds none and sets the colours inline, a named theme clears them', () => {
    document.documentElement.classList.add('midnight', 'keep-me');
    applyTheme('dark-rose', DEFAULT_CUSTOM_THEME);
    expect([...document.documentElement.classList].sort()).toEqual(['dark-rose', 'keep-me']);
    applyTheme('custom', DEFAULT_CUSTOM_THEME);
    expect([...document.documentElement.classList]).toEqual(['keep-me']);
    expect(document.documentElement.style.getPropertyValue('--background')).toBe('#252525');
    expect(document.documentElement.style.getPropertyValue('color-scheme')).toBe('dark');
    applyTheme('custom', { ...DEFAULT_CUSTOM_THEME, background: '#f5f5f5' });
    expect(document.documentElement.style.getPropertyValue('color-scheme')).toBe('light');
    applyTheme('felt', DEFAULT_CUSTOM_THEME);
    expect(document.documentElement.style.getPropertyValue('--background')).toBe('');
    expect(document.documentElement.style.getPropertyValue('color-scheme')).toBe('');
    expect([...document.documentElement.classList].sort()).toEqual(['felt', 'keep-me']);
  });

  it('colour arithmetic', () => {
    expect(hexToRgb('#6366f1')).toEqual({ r: 0x63, g: 0x66, b: 0xf1 });
    expect(rgbToHex({ r: 300, g: -4, b: 10.6 })).toBe('#ff000b');
    expect(mixColors('#000000', '#ffffff', 0.5)).toBe('#808080');
    expect(relativeLuminance('#ffffff')).toBeCloseTo(1, 6);
    expect(relativeLuminance('#000000')).toBe(0);
    // Luminance 0.4 boundary: mid grey (~0.216) is dark, light grey (~0.47) is not.
    expect(isDarkColor('#808080')).toBe(true);
    expect(isDarkColor('#b4b4b4')).toBe(false);
  });

  it.each([
    {
      name: 'default palette',
      palette: { background: '#252525', primary: '#6366f1', card: '#2d2d2d', sidebar: '#1f1f1f' },
      expect: {
        '--foreground': '#f0f0f0',
        '--muted-foreground': '#a0a0a0',
        '--muted': '#3b3b3b',
        '--border': '#464646',
        '--primary-foreground': '#f0f0f0',
        '--sidebar-accent': '#313131',
        '--sidebar-border': '#3a3a3a',
      },
    },
    {
      name: 'light palette',
      palette: { background: '#ffffff', primary: '#ffcc00', card: '#fafafa', sidebar: '#eeeeee' },
      expect: {
        '--foreground': '#1a1a1a',
        '--muted-foreground': '#707070',
        '--muted': '#ebebeb',
        '--border': '#d9d9d9',
        '--primary-foreground': '#0a0a0a',
        '--sidebar-foreground': '#1a1a1a',
        '--sidebar-accent': '#dbdbdb',
      },
    },
  ])('buildCustomThemeVars: $name', ({ palette, expect: want }) => {
    const vars = buildCustomThemeVars(palette);
    expect(Object.keys(vars)).toEqual([...CUSTOM_THEME_VARS]);
    expect(vars).toMatchObject(want);
    applyCssVars(vars);
    expect(document.documentElement.style.getPropertyValue('--foreground')).toBe(want['--foreground']);
    clearCustomThemeVars();
    expect(document.documentElement.style.getPropertyValue('--foreground')).toBe('');
  });
});
