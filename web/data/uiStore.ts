// Preferences store: display settings, remembered form choices, the live
// session and the late-registration alarms. Saved as a whole to local storage
// under a key per signed-in user after every change (see perUserStore.ts);
// the live session's shape and rules are in liveSession.ts.

import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import {
  broadcastLiveSession,
  freshAlarms,
  newLiveSession,
  snoozedAlarms,
  withAlarm,
  type Alarm,
  type GameType,
  type LiveSession,
  type LiveSessionFields,
} from './liveSession';
import { perUserPersistence } from './perUserStore';

export type {
  Alarm,
  EndSaveState,
  GameType,
  LiveExtraSite,
  LiveSession,
  LiveSessionFields,
  LiveTournament,
} from './liveSession';
export { LIVE_SESSION_UPDATE_EVENT, STALE_ALARM_MINUTES } from './liveSession';

export const THEME_IDS = [
  'light',
  'dark',
  'midnight',
  'felt',
  'rose',
  'ocean',
  'amber',
  'dark-rose',
  'dark-amber',
  'custom',
] as const;
export type ThemeId = (typeof THEME_IDS)[number];

export interface CustomThemePalette {
  background: string;
  primary: string;
  card: string;
  sidebar: string;
}

export const DEFAULT_CUSTOM_THEME: CustomThemePalette = {
  background: '#252525',
  primary: '#6366f1',
  card: '#2d2d2d',
  sidebar: '#1f1f1f',
};

export type SnapshotInterval = 'never' | 'daily' | 'weekly' | 'monthly';
export type BalanceMode = 'absolute' | 'cumulative';

export const ALLOCATION_SCREENS = [
  'dashboard',
  'plBreakdown',
  'sessionAnalytics',
  'bankrollHistory',
  'customReport',
  'monthly',
  'sessions',
] as const;
export type AllocationScreen = (typeof ALLOCATION_SCREENS)[number];
export type AllocationAdjusted = Record<AllocationScreen, boolean>;

export interface UiPreferences {
  sidebarCollapsed: boolean;
  theme: ThemeId;
  customTheme: CustomThemePalette;
  snapshotInterval: SnapshotInterval;
  snapshotTime: string;
  lastAutoSnapshotDate: string | null;
  balanceMode: BalanceMode;
  liveSession: LiveSession | null;
  alarms: Alarm[];
  alarmSoundEnabled: boolean;
  mobileDrawerOpen: boolean;
  allocationAdjusted: AllocationAdjusted;
  includeRakeback: boolean;
  pendingPatchNotes: string | null;
  lastSeenVersion: string | null;
  hasSeenHelp: boolean;
  lastGameType: GameType;
  lastStakeId: string;
  lastSiteId: string;
}

export interface UiActions {
  setHasSeenHelp: (value: boolean) => void;
  setLastGameType: (value: GameType) => void;
  setLastStakeId: (value: string) => void;
  setLastSiteId: (value: string) => void;
  setAllocationAdjusted: (key: AllocationScreen, value: boolean) => void;
  setIncludeRakeback: (value: boolean) => void;
  toggleSidebar: () => void;
  setMobileDrawerOpen: (value: boolean) => void;
  toggleMobileDrawer: () => void;
  setSidebarCollapsed: (value: boolean) => void;
  setTheme: (theme: ThemeId) => void;
  setCustomTheme: (palette: CustomThemePalette) => void;
  setSnapshotInterval: (value: SnapshotInterval) => void;
  setSnapshotTime: (value: string) => void;
  setLastAutoSnapshotDate: (value: string) => void;
  setBalanceMode: (value: BalanceMode) => void;
  addAlarm: (alarm: Alarm) => void;
  removeAlarm: (id: string) => void;
  snoozeAlarm: (id: string, minutes: number) => void;
  pruneStaleAlarms: () => void;
  setAlarmSoundEnabled: (value: boolean) => void;
  startLiveSession: (fields: LiveSessionFields) => void;
  updateLiveSession: (changes: Partial<LiveSession>) => void;
  clearLiveSession: () => void;
  setPendingPatchNotes: (notes: string) => void;
  clearPendingPatchNotes: () => void;
  setLastSeenVersion: (version: string) => void;
}

export type UiState = UiPreferences & UiActions;

export const UI_STORE_BASE_KEY = 'quillarbent-ui';
export const UI_STORE_VERSION = 0;

export function defaultPreferences(): UiPreferences {
  return {
    sidebarCollapsed: false,
    theme: 'dark',
    customTheme: { ...DEFAULT_CUSTOM_THEME },
    snapshotInterval: 'daily',
    snapshotTime: '00:00',
    lastAutoSnapshotDate: null,
    balanceMode: 'absolute',
    liveSession: null,
    alarms: [],
    alarmSoundEnabled: true,
    mobileDrawerOpen: false,
    allocationAdjusted: {
      dashboard: false,
      plBreakdown: false,
      sessionAnalytics: false,
      bankrollHistory: false,
      customReport: false,
      monthly: false,
      sessions: false,
    },
    includeRakeback: false,
    pendingPatchNotes: null,
    lastSeenVersion: null,
    hasSeenHelp: false,
    lastGameType: 'cash',
    lastStakeId: '',
    lastSiteId: '',
  };
}

const persistence = perUserPersistence<UiState, UiPreferences>({
  baseKey: UI_STORE_BASE_KEY,
  version: UI_STORE_VERSION,
  defaults: defaultPreferences,
});

export const useUiStore = create<UiState>()(
  persist(
    (set, get) => ({
      ...defaultPreferences(),
      setHasSeenHelp: (value) => set({ hasSeenHelp: value }),
      setLastGameType: (value) => set({ lastGameType: value }),
      setLastStakeId: (value) => set({ lastStakeId: value }),
      setLastSiteId: (value) => set({ lastSiteId: value }),
      setAllocationAdjusted: (key, value) => set({ allocationAdjusted: { ...get().allocationAdjusted, [key]: value } }),
      setIncludeRakeback: (value) => set({ includeRakeback: value }),
      toggleSidebar: () => set({ sidebarCollapsed: !get().sidebarCollapsed }),
      setMobileDrawerOpen: (value) => set({ mobileDrawerOpen: value }),
      toggleMobileDrawer: () => set({ mobileDrawerOpen: !get().mobileDrawerOpen }),
      setSidebarCollapsed: (value) => set({ sidebarCollapsed: value }),
      setTheme: (theme) => set({ theme }),
      setCustomTheme: (palette) => set({ customTheme: { ...palette } }),
      setSnapshotInterval: (value) => set({ snapshotInterval: value }),
      setSnapshotTime: (value) => set({ snapshotTime: value }),
      setLastAutoSnapshotDate: (value) => set({ lastAutoSnapshotDate: value }),
      setBalanceMode: (value) => set({ balanceMode: value }),
      addAlarm: (alarm) => set({ alarms: withAlarm(get().alarms, alarm) }),
      removeAlarm: (id) => set({ alarms: get().alarms.filter((a) => a.id !== id) }),
      snoozeAlarm: (id, minutes) => set({ alarms: snoozedAlarms(get().alarms, id, minutes) }),
      pruneStaleAlarms: () => {
        const alarms = get().alarms;
        const kept = freshAlarms(alarms);
        if (kept.length !== alarms.length) set({ alarms: kept });
      },
      setAlarmSoundEnabled: (value) => set({ alarmSoundEnabled: value }),
      startLiveSession: (fields) => {
        const liveSession = newLiveSession(fields);
        set({ liveSession });
        broadcastLiveSession(liveSession);
      },
      updateLiveSession: (changes) => {
        const current = get().liveSession;
        if (!current) return;
        const liveSession: LiveSession = { ...current, ...changes };
        set({ liveSession });
        broadcastLiveSession(liveSession);
      },
      clearLiveSession: () => {
        set({ liveSession: null });
        broadcastLiveSession(null);
      },
      setPendingPatchNotes: (notes) => set({ pendingPatchNotes: notes }),
      clearPendingPatchNotes: () => set({ pendingPatchNotes: null }),
      setLastSeenVersion: (version) => set({ lastSeenVersion: version }),
    }),
    {
      name: UI_STORE_BASE_KEY,
      version: UI_STORE_VERSION,
      storage: persistence.storage,
      partialize: persistence.partialize,
    },
  ),
);
persistence.attach(useUiStore);

/** The user whose preferences the store holds, or null. */
export function getUiStoreUserId(): string | null {
  return persistence.userId();
}

export function uiStoreKey(userId: string | null = persistence.userId()): string {
  return persistence.key(userId);
}

/**
 * Points the store at the user's key. A value saved while nobody was bound
 * moves to a user who has none yet. Memory left over from another user is
 * dropped before that user's saved value is read.
 */
export function bindUiStoreToUser(userId: string): void {
  persistence.bind(userId);
}

/** Puts every preference back to its default in memory, without saving. */
export function resetUiStoreMemory(): void {
  persistence.resetMemory();
}

/**
 * Sign-out: forget the preferences in memory (the next user must not inherit
 * a live session or alarms) and remove the stored copies.
 */
export function unbindUiStoreAtSignOut(userId: string | null): void {
  persistence.unbindAtSignOut(userId);
}
