// Preferences store: display settings, remembered form choices, the live
// session and the late-registration alarms. Saved as a whole to local storage
// under a key per signed-in user after every change.

import { create } from 'zustand';
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware';
import { emit, isHosted } from '@/host/bridge';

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
export type GameType = 'cash' | 'tournament';

export interface LiveTournament {
  id: string;
  siteId: string;
  siteName: string;
  siteColor: string;
  buyIn: number;
  cashOut: number | null;
}

export interface LiveExtraSite {
  siteId: string;
  siteName: string;
  siteColor: string;
  startingBalance: number;
  startingHandCount: number | null;
}

export interface EndSaveState {
  primaryId: string;
  timeEntryId: string;
  sessionsSaved: boolean;
}

export interface LiveSession {
  siteId: string;
  siteName: string;
  siteColor: string;
  startingBalance: number;
  startingHandCount: number | null;
  categoryId: string | null;
  gameType: GameType;
  extraSites?: LiveExtraSite[];
  tournaments?: LiveTournament[];
  nonPlay?: true;
  startTime: string;
  endSave?: EndSaveState;
}

export type LiveSessionFields = Omit<LiveSession, 'startTime'> & { startTime?: string };

export interface Alarm {
  id: string;
  label: string;
  fireAt: string;
  createdAt: string;
}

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

export const LIVE_SESSION_UPDATE_EVENT = 'live-session-update';
export const UI_STORE_BASE_KEY = 'quillarbent-ui';
export const UI_STORE_VERSION = 0;
/** Alarms more than this overdue are dropped by `pruneStaleAlarms` (12 hours). */
export const STALE_ALARM_MINUTES = 720;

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

const PREFERENCE_KEYS = Object.keys(defaultPreferences()) as (keyof UiPreferences)[];

// ---------------------------------------------------------------------------
// Per-user key

let uiStoreUserId: string | null = null;

export function getUiStoreUserId(): string | null {
  return uiStoreUserId;
}

export function uiStoreKey(userId: string | null = uiStoreUserId): string {
  return userId === null ? UI_STORE_BASE_KEY : `${UI_STORE_BASE_KEY}-${userId}`;
}

function localStore(): Storage | null {
  try {
    return typeof window !== 'undefined' && window.localStorage ? window.localStorage : null;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------
// Storage with a merge of other windows' saves.
//
// Every window holds its own copy in memory and saves its whole state. To keep
// one window from overwriting what another saved meanwhile (an alarm set in
// the main window, say, while the timer window changes the live session), the
// storage remembers the text it last read or wrote per key. When the stored
// text has changed since then, fields that another window changed and this
// window did not are taken from storage, both into the saved value and into
// memory.

interface SeenValue {
  raw: string | null;
  state: Partial<UiPreferences>;
}

const lastSeen = new Map<string, SeenValue>();
let storeCreated = false;
let adopting = false;

function parseStored(raw: string | null): StorageValue<Partial<UiPreferences>> | null {
  if (raw === null) return null;
  try {
    const value = JSON.parse(raw) as StorageValue<Partial<UiPreferences>>;
    if (!value || typeof value !== 'object' || typeof value.state !== 'object' || value.state === null) return null;
    return value;
  } catch {
    return null;
  }
}

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * Three-way merge of preference objects: `mine` wins for every field it
 * changed since `base`; other fields changed in `theirs` are taken from there.
 * Returns the merged state and the fields adopted from `theirs`.
 */
export function mergeForeignSave(
  base: Partial<UiPreferences>,
  theirs: Partial<UiPreferences>,
  mine: Partial<UiPreferences>,
): { merged: Partial<UiPreferences>; adopted: Partial<UiPreferences> } {
  const merged: Record<string, unknown> = { ...mine };
  const adopted: Record<string, unknown> = {};
  for (const key of PREFERENCE_KEYS) {
    if (!(key in theirs)) continue;
    const theirValue = theirs[key];
    const mineChanged = !same(mine[key], base[key]);
    const theirsChanged = !same(theirValue, base[key]);
    if (theirsChanged && !mineChanged && !same(theirValue, mine[key])) {
      merged[key] = theirValue;
      adopted[key] = theirValue;
    }
  }
  return { merged: merged as Partial<UiPreferences>, adopted: adopted as Partial<UiPreferences> };
}

function memoryPreferences(): Partial<UiPreferences> {
  return storeCreated ? partialize(useUiStore.getState()) : defaultPreferences();
}

const uiStorage: PersistStorage<Partial<UiPreferences>> = {
  getItem() {
    const store = localStore();
    if (!store) return null;
    const key = uiStoreKey();
    const raw = store.getItem(key);
    const value = parseStored(raw);
    // A value written by another version of the store is left alone.
    const usable = value && value.version === UI_STORE_VERSION ? value : null;
    // What memory will hold once this read is merged in: the base against
    // which later saves by other windows are compared.
    lastSeen.set(key, { raw, state: { ...memoryPreferences(), ...(usable ? usable.state : {}) } });
    return usable;
  },
  setItem(_name, value) {
    if (adopting) return;
    const store = localStore();
    if (!store) return;
    const key = uiStoreKey();
    let toWrite = value;
    let adopted: Partial<UiPreferences> = {};
    const raw = store.getItem(key);
    const seen = lastSeen.get(key);
    if (raw !== null && seen && raw !== seen.raw) {
      const theirs = parseStored(raw);
      if (theirs && theirs.version === UI_STORE_VERSION) {
        const result = mergeForeignSave(seen.state, theirs.state, value.state);
        toWrite = { ...value, state: result.merged };
        adopted = result.adopted;
      }
    }
    const text = JSON.stringify(toWrite);
    try {
      store.setItem(key, text);
      lastSeen.set(key, { raw: text, state: toWrite.state });
    } catch (err) {
      console.error('Failed to save preferences:', err);
    }
    if (Object.keys(adopted).length > 0) {
      adopting = true;
      try {
        useUiStore.setState(adopted);
      } finally {
        adopting = false;
      }
    }
  },
  removeItem() {
    const store = localStore();
    if (!store) return;
    const key = uiStoreKey();
    store.removeItem(key);
    lastSeen.delete(key);
  },
};

function partialize(state: UiState): Partial<UiPreferences> {
  const out: Record<string, unknown> = {};
  for (const key of PREFERENCE_KEYS) out[key] = state[key];
  return out as Partial<UiPreferences>;
}

// ---------------------------------------------------------------------------
// Theme classes

export function applyThemeClass(theme: ThemeId): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  root.classList.remove(...THEME_IDS);
  if (theme !== 'custom') root.classList.add(theme);
}

function compareAlarms(a: Alarm, b: Alarm): number {
  return a.fireAt < b.fireAt ? -1 : a.fireAt > b.fireAt ? 1 : 0;
}

function broadcastLiveSession(value: LiveSession | null): void {
  if (!isHosted()) return;
  emit(LIVE_SESSION_UPDATE_EVENT, value).catch((err) => {
    console.error('Failed to send the live session to the other windows:', err);
  });
}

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
      setTheme: (theme) => {
        applyThemeClass(theme);
        set({ theme });
      },
      setCustomTheme: (palette) => set({ customTheme: { ...palette } }),
      setSnapshotInterval: (value) => set({ snapshotInterval: value }),
      setSnapshotTime: (value) => set({ snapshotTime: value }),
      setLastAutoSnapshotDate: (value) => set({ lastAutoSnapshotDate: value }),
      setBalanceMode: (value) => set({ balanceMode: value }),
      addAlarm: (alarm) => set({ alarms: [...get().alarms, alarm].sort(compareAlarms) }),
      removeAlarm: (id) => set({ alarms: get().alarms.filter((a) => a.id !== id) }),
      snoozeAlarm: (id, minutes) => {
        const fireAt = new Date(Date.now() + minutes * 60_000).toISOString();
        set({ alarms: get().alarms.map((a) => (a.id === id ? { ...a, fireAt } : a)).sort(compareAlarms) });
      },
      pruneStaleAlarms: () => {
        const cutoff = Date.now() - STALE_ALARM_MINUTES * 60_000;
        const alarms = get().alarms;
        const kept = alarms.filter((a) => {
          const due = Date.parse(a.fireAt);
          return Number.isNaN(due) || due >= cutoff;
        });
        if (kept.length !== alarms.length) set({ alarms: kept });
      },
      setAlarmSoundEnabled: (value) => set({ alarmSoundEnabled: value }),
      startLiveSession: (fields) => {
        const liveSession: LiveSession = { ...fields, startTime: new Date().toISOString() };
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
      storage: uiStorage,
      partialize,
    },
  ),
);

// ---------------------------------------------------------------------------
// Binding to the signed-in user

/**
 * Points the store at the user's key. A value saved while nobody was bound
 * moves to a user who has none yet. Memory left over from another user is
 * dropped before that user's saved value is read.
 */
export function bindUiStoreToUser(userId: string): void {
  const store = localStore();
  const userKey = uiStoreKey(userId);
  if (store && store.getItem(userKey) === null) {
    const shared = store.getItem(UI_STORE_BASE_KEY);
    if (shared !== null) {
      store.setItem(userKey, shared);
      store.removeItem(UI_STORE_BASE_KEY);
    }
  }
  if (uiStoreUserId !== null && uiStoreUserId !== userId) resetUiStoreMemory();
  uiStoreUserId = userId;
  useUiStore.persist.setOptions({ name: userKey });
  void useUiStore.persist.rehydrate();
}

/** Puts every preference back to its default in memory, without saving. */
export function resetUiStoreMemory(): void {
  adopting = true;
  try {
    useUiStore.setState(defaultPreferences());
  } finally {
    adopting = false;
  }
  applyThemeClass(useUiStore.getState().theme);
}

/**
 * Sign-out: forget the preferences in memory (the next user must not inherit
 * a live session or alarms) and remove the stored copies.
 */
export function unbindUiStoreAtSignOut(userId: string | null): void {
  resetUiStoreMemory();
  uiStoreUserId = null;
  useUiStore.persist.setOptions({ name: UI_STORE_BASE_KEY });
  const store = localStore();
  if (!store) return;
  if (userId) {
    store.removeItem(uiStoreKey(userId));
    lastSeen.delete(uiStoreKey(userId));
  }
  store.removeItem(UI_STORE_BASE_KEY);
  lastSeen.delete(UI_STORE_BASE_KEY);
}

storeCreated = true;

// Another window saved: take its state before this one saves again.
if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
  window.addEventListener('storage', (e: StorageEvent) => {
    if (e.key === uiStoreKey() && e.newValue !== null) void useUiStore.persist.rehydrate();
  });
}

// ---------------------------------------------------------------------------
// Custom theme colour arithmetic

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
  const part = (c: number) => Math.round(Math.min(255, Math.max(0, c))).toString(16).padStart(2, '0');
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
