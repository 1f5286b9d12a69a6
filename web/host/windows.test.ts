// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTimerWindow, raiseMainAndEmit } from './windows';
import { saveExportFile } from '@/ui/export';

type Call = { cmd: string; args: unknown; options: unknown };
let calls: Call[];
let answers: Record<string, (args: unknown) => unknown>;

beforeEach(() => {
  calls = [];
  answers = {};
  Object.defineProperty(window, '__QB_HOST__', {
    configurable: true,
    value: {
      invoke: async (cmd: string, args: unknown, options: unknown) => {
        calls.push({ cmd, args, options });
        const answer = answers[cmd];
        return answer ? answer(args) : null;
      },
      transformCallback: () => 1,
      unregisterCallback: () => {},
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
    },
  });
});

afterEach(() => {
  delete (window as { __QB_HOST__?: unknown }).__QB_HOST__;
  vi.restoreAllMocks();
});

describe('timer window', () => {
  it('creates the timer window when it does not exist', async () => {
    answers['plugin:window|get_all_windows'] = () => ['main'];
    await openTimerWindow();
    expect(calls.map((c) => c.cmd)).toEqual(['plugin:window|get_all_windows', 'plugin:webview|create_webview_window']);
    expect(calls[1].args).toEqual({
      options: {
        label: 'timer',
        url: '/timer',
        title: 'Session Timer',
        width: 320,
        height: 250,
        minWidth: 220,
        minHeight: 160,
        resizable: true,
        alwaysOnTop: true,
        skipTaskbar: false,
      },
    });
  });

  it('only focuses an existing timer window', async () => {
    answers['plugin:window|get_all_windows'] = () => ['main', 'timer'];
    await openTimerWindow();
    expect(calls.map((c) => c.cmd)).toEqual(['plugin:window|get_all_windows', 'plugin:window|set_focus']);
  });

  it('logs a refused creation', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    answers['plugin:window|get_all_windows'] = () => [];
    answers['plugin:webview|create_webview_window'] = () => {
      throw new Error('label exists');
    };
    await openTimerWindow();
    expect(error).toHaveBeenCalledWith('Timer window error:', expect.any(Error));
  });

  it('raises main and still sends the request when raising fails', async () => {
    answers['plugin:window|get_all_windows'] = () => ['main'];
    answers['plugin:window|show'] = () => {
      throw new Error('gone');
    };
    await raiseMainAndEmit('open-end-session');
    expect(calls.at(-1)).toMatchObject({ cmd: 'plugin:event|emit', args: { event: 'open-end-session', payload: {} } });
  });
});

describe('saving an export inside the host', () => {
  // jsdom's Blob cannot give its bytes; the host path only needs arrayBuffer()
  const blob = () =>
    ({ type: 'text/csv', arrayBuffer: async () => new Uint8Array([1, 2, 3]).buffer }) as unknown as Blob;

  it.each([
    ['sessions-2025-03-07.csv', 'CSV', 'csv'],
    ['report.xlsx', 'Excel', 'xlsx'],
    ['chart.png', 'Image', 'png'],
    ['notes.txt', 'File', 'txt'],
  ])('%s asks the save dialog with the %s filter and writes the bytes', async (name, filterName, ext) => {
    const path = '/home/me/Downloads/P&L 100%.csv';
    answers['plugin:dialog|save'] = () => path;
    await saveExportFile(blob(), name);
    expect(calls[0]).toMatchObject({
      cmd: 'plugin:dialog|save',
      args: { options: { defaultPath: name, filters: [{ name: filterName, extensions: [ext] }] } },
    });
    expect(calls[1].cmd).toBe('plugin:fs|write_file');
    expect(Array.from(calls[1].args as Uint8Array)).toEqual([1, 2, 3]);
    expect(calls[1].options).toEqual({ headers: { path: encodeURIComponent(path) } });
  });

  it('writes and logs nothing when the dialog is cancelled', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    answers['plugin:dialog|save'] = () => null;
    await saveExportFile(blob(), 'a.csv');
    expect(calls.map((c) => c.cmd)).toEqual(['plugin:dialog|save']);
    expect(error).not.toHaveBeenCalled();
  });

  it('logs a refused write and throws it, for the screen to show', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    answers['plugin:dialog|save'] = () => '/etc/passwd';
    answers['plugin:fs|write_file'] = () => {
      throw new Error('forbidden path: /etc/passwd');
    };
    await expect(saveExportFile(blob(), 'a.csv')).rejects.toThrow('forbidden path: /etc/passwd');
    expect(error).toHaveBeenCalledWith('Native save failed:', expect.any(Error));
  });
});
