import { useEffect, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Check } from 'lucide-react';
import { invoke, isHosted, isHostedDesktop } from '@/host/bridge';
import { useAuthStore } from '@/data/authStore';
import { notifyDataChanged } from '@/data/crossWindow';
import { errorMessage } from '@/data/network';
import { DEFAULT_CUSTOM_THEME, useUiStore, type CustomThemePalette } from '@/data/uiStore';
import { Button } from '@/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '@/ui/card';
import { Input, Label, Select } from '@/ui/input';
import { cn } from '@/ui/cn';
import { PageHeader } from '@/ui/PageHeader';
import { ExcelImportWizard } from '@/import/ExcelImportWizard';
import { useUpdaterContext } from './UpdaterProvider';
import { fetchUserPreferences, saveUserPreferences, settingsKeys, updatePassword } from './queries';
import { CURRENCIES, THEME_PRESETS, isCurrency, passwordProblem, swatchColors, type Currency } from './themes';
import { safeCustomTheme } from '@/ui/applyTheme';

/** A transient mark that disappears after `ms`. */
function useFlash(ms: number): [boolean, () => void] {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!on) return;
    const t = window.setTimeout(() => setOn(false), ms);
    return () => window.clearTimeout(t);
  }, [on, ms]);
  return [on, () => setOn(true)];
}

export function ThemeSwatch({ themeId, customTheme }: { themeId: string; customTheme: CustomThemePalette }) {
  const c = swatchColors(themeId, customTheme);
  return (
    <div
      className="flex h-10 w-14 shrink-0 flex-col justify-center gap-1 rounded border px-1.5"
      style={{ backgroundColor: c.background }}
    >
      <div className="h-2 w-full rounded-sm" style={{ backgroundColor: c.card }} />
      <div className="h-2 w-1/2 rounded-sm" style={{ backgroundColor: c.accent }} />
    </div>
  );
}

const COLOR_FIELDS: { key: keyof CustomThemePalette; label: string }[] = [
  { key: 'background', label: 'Background' },
  { key: 'primary', label: 'Primary' },
  { key: 'card', label: 'Card / Surface' },
  { key: 'sidebar', label: 'Sidebar' },
];

function ThemeCard() {
  const theme = useUiStore((s) => s.theme);
  const setTheme = useUiStore((s) => s.setTheme);
  const customTheme = useUiStore((s) => s.customTheme);
  const setCustomTheme = useUiStore((s) => s.setCustomTheme);
  const custom = safeCustomTheme(customTheme);
  return (
    <Card>
      <CardHeader>
        <CardTitle className="text-lg">Theme</CardTitle>
      </CardHeader>
      <CardContent className="space-y-4">
        <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-4">
          {THEME_PRESETS.map((preset) => {
            const current = preset.id === theme;
            return (
              <button
                key={preset.id}
                type="button"
                data-theme-option={preset.id}
                aria-pressed={current}
                onClick={() => setTheme(preset.id)}
                className={cn(
                  'flex cursor-pointer flex-col gap-2 rounded-lg border p-3 text-left transition-colors hover:bg-accent',
                  current && 'border-primary bg-primary/5',
                )}
              >
                <div className="flex items-center justify-between gap-2">
                  <ThemeSwatch themeId={preset.id} customTheme={custom} />
                  {current && <Check className="h-4 w-4 text-primary" aria-label="Current theme" />}
                </div>
                <span className="text-sm font-medium">{preset.label}</span>
                <span className="text-xs text-muted-foreground">{preset.description}</span>
              </button>
            );
          })}
        </div>
        {theme === 'custom' && (
          <div className="space-y-3 rounded-lg border p-4" data-testid="custom-colors">
            <div className="flex items-center justify-between">
              <span className="text-sm font-medium">Customize Colors</span>
              <Button variant="outline" size="sm" onClick={() => setCustomTheme({ ...DEFAULT_CUSTOM_THEME })}>
                Reset to defaults
              </Button>
            </div>
            <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
              {COLOR_FIELDS.map(({ key, label }) => (
                <label key={key} className="flex flex-col gap-1 text-sm">
                  <span>{label}</span>
                  <input
                    type="color"
                    aria-label={label}
                    value={custom[key]}
                    onChange={(e) => setCustomTheme({ ...custom, [key]: e.target.value })}
                    className="h-9 w-full cursor-pointer rounded border bg-transparent"
                  />
                </label>
              ))}
            </div>
          </div>
        )}
      </CardContent>
    </Card>
  );
}

export function AccountCard({ email }: { email: string }) {
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, flashDone] = useFlash(3000);

  const submit = async () => {
    const problem = passwordProblem(password, confirm);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await updatePassword(password);
      setPassword('');
      setConfirm('');
      flashDone();
    } catch (err) {
      setError(errorMessage(err, 'Could not update the password'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card>
      <CardHeader>
        <CardTitle className="text-lg">Account</CardTitle>
      </CardHeader>
      <CardContent className="space-y-4">
        <div>
          <div className="text-sm text-muted-foreground">Email</div>
          <div className="text-sm font-medium">{email}</div>
        </div>
        <div className="space-y-3 border-t pt-4">
          <div className="text-sm font-medium">Change Password</div>
          <div className="space-y-1.5">
            <Label htmlFor="new-password">New Password</Label>
            <Input
              id="new-password"
              type="password"
              autoComplete="new-password"
              minLength={6}
              placeholder="Enter new password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="confirm-password">Confirm Password</Label>
            <Input
              id="confirm-password"
              type="password"
              autoComplete="new-password"
              minLength={6}
              placeholder="Confirm new password"
              value={confirm}
              onChange={(e) => setConfirm(e.target.value)}
            />
          </div>
          {error && !done && (
            <p className="text-sm text-destructive" role="alert">
              {error}
            </p>
          )}
          {done && (
            <p className="flex items-center gap-1 text-sm text-success">
              <Check className="h-4 w-4" /> Password updated
            </p>
          )}
          <Button onClick={() => void submit()} disabled={busy || password === '' || confirm === ''}>
            {busy ? 'Updating...' : 'Update Password'}
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}

export function AppVersionCard() {
  const updater = useUpdaterContext();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    if (!isHosted()) return;
    let live = true;
    invoke<string>('plugin:app|version')
      .then((v) => live && typeof v === 'string' && setVersion(v))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  return (
    <Card data-testid="app-version-card">
      <CardHeader>
        <CardTitle className="text-lg">App Version</CardTitle>
      </CardHeader>
      {(version !== null || isHostedDesktop()) && (
        <CardContent className="space-y-3">
          {version !== null && (
            <p className="text-sm">
              Current version: <span className="font-mono">v{version}</span>
            </p>
          )}
          {isHostedDesktop() && (
            <Button variant="outline" disabled={updater.checking} onClick={() => void updater.checkForUpdate()}>
              {updater.checking ? 'Checking...' : 'Check for Updates'}
            </Button>
          )}
        </CardContent>
      )}
    </Card>
  );
}

export function SettingsPage() {
  const user = useAuthStore((s) => s.user);
  const theme = useUiStore((s) => s.theme);
  const queryClient = useQueryClient();
  const userId = user?.id;
  const prefs = useQuery({
    queryKey: settingsKeys.preferences(userId),
    queryFn: () => fetchUserPreferences(userId!),
    enabled: Boolean(userId),
  });
  // USD until the stored row arrives; the user's own choice wins from then on.
  const [chosen, setCurrency] = useState<Currency | null>(null);
  const stored = prefs.data?.currency;
  const currency: Currency = chosen ?? (isCurrency(stored) ? stored : 'USD');
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [saved, flashSaved] = useFlash(2000);

  const save = async () => {
    if (!userId) return;
    setSaving(true);
    setSaveError(null);
    try {
      await saveUserPreferences(userId, theme, currency);
      notifyDataChanged(queryClient, 'user_preferences');
      flashSaved();
    } catch (err) {
      setSaveError(errorMessage(err, 'Could not save the settings'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <PageHeader title="Settings" />
      <div className="mx-auto w-full max-w-3xl space-y-6 p-4 md:p-6">
        <ThemeCard />
        <Card>
          <CardHeader>
            <CardTitle className="text-lg">General</CardTitle>
          </CardHeader>
          <CardContent className="space-y-1.5">
            <Label htmlFor="currency">Currency</Label>
            <Select
              id="currency"
              value={currency}
              onChange={(e) => isCurrency(e.target.value) && setCurrency(e.target.value)}
            >
              {CURRENCIES.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
            </Select>
          </CardContent>
        </Card>
        <AccountCard email={user?.email ?? ''} />
        <AppVersionCard />
        <div className="flex flex-wrap items-center gap-3">
          <Button onClick={() => void save()} disabled={saving || !userId}>
            {saving ? 'Saving...' : 'Save Settings'}
          </Button>
          {saved && (
            <span className="flex items-center gap-1 text-sm text-success">
              <Check className="h-4 w-4" /> Saved
            </span>
          )}
          {saveError && <span className="text-sm text-destructive">{saveError}</span>}
        </div>
        <ExcelImportWizard />
      </div>
    </>
  );
}
