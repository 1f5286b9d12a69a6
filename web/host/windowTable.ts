// The program's windows: label, page, size and flags. The window helpers
// build their requests to the host from this table; the stand-in host of the
// browser tests and the tests read it too.

export interface WindowSpec {
  readonly label: string;
  /** The app page the window shows. */
  readonly route: string;
  readonly title: string;
  readonly width: number;
  readonly height: number;
  readonly minWidth?: number;
  readonly minHeight?: number;
  readonly resizable: boolean;
  readonly alwaysOnTop: boolean;
  readonly skipTaskbar: boolean;
  /** Closing the window only hides it (the program keeps running in the tray). */
  readonly hideOnClose: boolean;
}

export const WINDOWS = {
  main: {
    label: 'main',
    route: '/',
    title: 'Quillarbent',
    width: 1280,
    height: 800,
    resizable: true,
    alwaysOnTop: false,
    skipTaskbar: false,
    hideOnClose: true,
  },
  timer: {
    label: 'timer',
    route: '/timer',
    title: 'Session Timer',
    width: 320,
    height: 250,
    minWidth: 220,
    minHeight: 160,
    resizable: true,
    alwaysOnTop: true,
    skipTaskbar: false,
    hideOnClose: false,
  },
  companion: {
    label: 'companion',
    route: '/companion',
    title: 'Player Notes',
    width: 380,
    height: 620,
    minWidth: 300,
    minHeight: 360,
    resizable: true,
    alwaysOnTop: true,
    skipTaskbar: false,
    hideOnClose: false,
  },
} as const satisfies Record<string, WindowSpec>;

export type WindowLabel = keyof typeof WINDOWS;
export const WINDOW_LABELS = Object.keys(WINDOWS) as WindowLabel[];

export function windowSpec(label: string): WindowSpec | undefined {
  return Object.prototype.hasOwnProperty.call(WINDOWS, label) ? WINDOWS[label as WindowLabel] : undefined;
}

/** The options of the host's create-window command for a window of the table. */
export function createWindowOptions(label: WindowLabel): Record<string, unknown> {
  const spec: WindowSpec = WINDOWS[label];
  const options: Record<string, unknown> = {
    label: spec.label,
    url: spec.route,
    title: spec.title,
    width: spec.width,
    height: spec.height,
  };
  if (spec.minWidth !== undefined) options.minWidth = spec.minWidth;
  if (spec.minHeight !== undefined) options.minHeight = spec.minHeight;
  return { ...options, resizable: spec.resizable, alwaysOnTop: spec.alwaysOnTop, skipTaskbar: spec.skipTaskbar };
}
