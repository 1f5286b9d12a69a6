// The deployment settings the front end is built with. A release build
// (`vite build --mode release`, `npm run build:release`) must be given all of
// them; development and test builds fall back to the local backend.

export interface BuildSettings {
  cloudUrl: string;
  cloudPublishableKey: string;
  /** The web page Google sign-in returns to; empty keeps the page's own default. */
  authCallbackUrl: string;
}

export const RELEASE_MODE = 'release';

const LOCAL_DEFAULTS: BuildSettings = {
  cloudUrl: 'http://127.0.0.1:54321',
  cloudPublishableKey: 'sb_publishable_0000000000000000000000000000000',
  authCallbackUrl: '',
};

const SETTINGS: { name: string; key: keyof BuildSettings; what: string }[] = [
  { name: 'QB_CLOUD_URL', key: 'cloudUrl', what: 'the HTTPS address of the backend project' },
  { name: 'QB_CLOUD_PUBLISHABLE_KEY', key: 'cloudPublishableKey', what: "the backend project's publishable key" },
  { name: 'QB_AUTH_CALLBACK_URL', key: 'authCallbackUrl', what: 'the web page Google sign-in returns to' },
];

/** The settings for a build in `mode`; a release build without one of them throws, naming each missing setting. */
export function buildSettings(mode: string, env: Record<string, string | undefined>): BuildSettings {
  const given = (name: string) => (env[name] ?? '').trim();
  if (mode === RELEASE_MODE) {
    const missing = SETTINGS.filter((s) => !given(s.name));
    if (missing.length > 0) {
      const lines = missing.map((s) => `  ${s.name}: ${s.what}`).join('\n');
      throw new Error(`A release build needs these settings, which are not set:\n${lines}`);
    }
  }
  const out = { ...LOCAL_DEFAULTS };
  for (const s of SETTINGS) out[s.key] = given(s.name) || LOCAL_DEFAULTS[s.key];
  return out;
}
