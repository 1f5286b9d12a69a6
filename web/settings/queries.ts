// Reads and writes of the Settings page over the data layer.
import { cloudClient } from '@/data/cloudClient';
import { throwIfError } from '@/data/network';

export const settingsKeys = {
  preferences: (userId: string | undefined) => ['user-preferences', userId ?? null] as const,
};

export interface UserPreferencesRow {
  id: string;
  user_id: string;
  theme: string | null;
  currency: string | null;
}

/** The user's preferences row, or null; a failed read counts as no row. */
export async function fetchUserPreferences(userId: string): Promise<UserPreferencesRow | null> {
  try {
    const result = await cloudClient.from('user_preferences').select('*').eq('user_id', userId).maybeSingle();
    throwIfError(result);
    return (result.data as UserPreferencesRow | null) ?? null;
  } catch (err) {
    console.warn('[settings] preferences read', err);
    return null;
  }
}

export async function saveUserPreferences(userId: string, theme: string, currency: string): Promise<void> {
  const result = await cloudClient
    .from('user_preferences')
    .upsert({ user_id: userId, theme, currency }, { onConflict: 'user_id' });
  throwIfError(result);
}

export async function updatePassword(password: string): Promise<void> {
  const { error } = await cloudClient.auth.updateUser({ password });
  if (error) throw new Error(error.message);
}
