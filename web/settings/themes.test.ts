import { describe, expect, it } from 'vitest';
import { DEFAULT_CUSTOM_THEME } from '@/data/uiStore';
import { THEME_PRESETS, passwordProblem, swatchColors } from './themes';
import { safeCustomTheme } from '@/ui/applyTheme';

describe('password change checks', () => {
  it.each([
    { password: 'abc', confirm: 'abc', problem: 'Password must be at least 6 characters' },
    { password: 'abcdef', confirm: 'abcdeg', problem: 'Passwords do not match' },
    { password: 'abc', confirm: 'abd', problem: 'Passwords do not match' },
    { password: 'abcdef', confirm: 'abcdef', problem: null },
  ])('$password / $confirm', ({ password, confirm, problem }) => {
    expect(passwordProblem(password, confirm)).toBe(problem);
  });
});

describe('theme presets and swatches', () => {
  it('offers the ten presets in order', () => {
    expect(THEME_PRESETS.map((p) => p.id)).toEqual([
      'dark',
      'light',
      'midnight',
      'felt',
      'rose',
      'dark-rose',
      'ocean',
      'amber',
      'dark-amber',
      'custom',
    ]);
  });

  it.each(['nope', '__proto__', 'constructor'])('an unknown id %s draws the dark swatch', (id) => {
    expect(swatchColors(id, DEFAULT_CUSTOM_THEME)).toEqual({
      background: '#161616',
      card: '#1c1c1c',
      accent: '#6366f1',
    });
  });

  it('the custom swatch shows the custom background, card and primary', () => {
    const palette = { background: '#000001', primary: '#000002', card: '#000003', sidebar: '#000004' };
    expect(swatchColors('custom', palette)).toEqual({ background: '#000001', card: '#000003', accent: '#000002' });
  });
});

describe('custom colours are plain #rrggbb before they are applied', () => {
  it.each([
    ['red; background: url(x)', DEFAULT_CUSTOM_THEME.background],
    ['#fff', DEFAULT_CUSTOM_THEME.background],
    ['#12345g', DEFAULT_CUSTOM_THEME.background],
    [42, DEFAULT_CUSTOM_THEME.background],
    ['#A1b2C3', '#A1b2C3'],
  ])('%j → %s', (value, expected) => {
    expect(safeCustomTheme({ ...DEFAULT_CUSTOM_THEME, background: value }).background).toBe(expected);
  });

  it('a missing or broken palette falls back to the defaults', () => {
    expect(safeCustomTheme(null)).toEqual(DEFAULT_CUSTOM_THEME);
    expect(safeCustomTheme('x')).toEqual(DEFAULT_CUSTOM_THEME);
  });
});
