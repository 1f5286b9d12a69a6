// What the shell takes from the data layer, in one place.
export { useAuthStore } from '@/data/authStore';
export { useUiStore, getUiStoreUserId, THEME_IDS, buildCustomThemeVars, applyCssVars, clearCustomThemeVars } from '@/data/uiStore';
export type { ThemeId, LiveSession } from '@/data/uiStore';
export { useSyncStatus, retryFailedSync, cacheResults, setSyncStatus } from '@/data/sync';
export type { SyncStatus } from '@/data/syncEngine';
export { useCrossWindowSync } from '@/data/crossWindow';
export { cloudClient } from '@/data/cloudClient';
export { throwIfError } from '@/data/network';
