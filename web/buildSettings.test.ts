import { describe, expect, it } from 'vitest';
import { buildSettings } from './buildSettings';

const all = {
  QB_CLOUD_URL: 'https://project.example.co',
  QB_CLOUD_PUBLISHABLE_KEY: 'sb_publishable_abcdefghijklmnopqrstuvwxyz01234',
  QB_AUTH_CALLBACK_URL: 'https://quillarbent.example/auth/callback',
};

describe('buildSettings', () => {
  it.each([
    ['nothing set', {}, ['QB_CLOUD_URL', 'QB_CLOUD_PUBLISHABLE_KEY', 'QB_AUTH_CALLBACK_URL']],
    ['no key', { ...all, QB_CLOUD_PUBLISHABLE_KEY: undefined }, ['QB_CLOUD_PUBLISHABLE_KEY']],
    ['a blank callback page', { ...all, QB_AUTH_CALLBACK_URL: '  ' }, ['QB_AUTH_CALLBACK_URL']],
  ])('a release build with %s stops, naming what is missing', (_, env, missing) => {
    let message = '';
    try {
      buildSettings('release', env);
    } catch (e) {
      message = (e as Error).message;
    }
    expect(message).toMatch(/^A release build needs these settings/);
    for (const name of ['QB_CLOUD_URL', 'QB_CLOUD_PUBLISHABLE_KEY', 'QB_AUTH_CALLBACK_URL'])
      expect(message.includes(name)).toBe(missing.includes(name));
  });

  it('a release build takes the given settings', () => {
    expect(buildSettings('release', all)).toEqual({
      cloudUrl: all.QB_CLOUD_URL,
      cloudPublishableKey: all.QB_CLOUD_PUBLISHABLE_KEY,
      authCallbackUrl: all.QB_AUTH_CALLBACK_URL,
    });
  });

  it('development and test builds fall back to the local backend', () => {
    for (const mode of ['development', 'production', 'test']) {
      expect(buildSettings(mode, {})).toEqual({
        cloudUrl: 'http://127.0.0.1:54321',
        cloudPublishableKey: 'sb_publishable_0000000000000000000000000000000',
        authCallbackUrl: '',
      });
      expect(buildSettings(mode, { QB_CLOUD_URL: 'http://127.0.0.1:5' }).cloudUrl).toBe('http://127.0.0.1:5');
    }
  });
});
