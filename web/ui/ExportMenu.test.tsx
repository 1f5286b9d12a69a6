// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ExportMenu } from './ExportMenu';
import type { ExportSheet } from './export';

const sheet: ExportSheet = { name: 'S', columns: [{ key: 'a', header: 'A' }], rows: [{ a: 1 }] };
type Answers = Record<string, () => unknown>;
function fail(message: string): () => never {
  return () => {
    throw new Error(message);
  };
}
let answers: Answers;

beforeEach(() => {
  answers = {};
  // jsdom's Blob cannot give its bytes
  if (!Blob.prototype.arrayBuffer) {
    Object.defineProperty(Blob.prototype, 'arrayBuffer', {
      configurable: true,
      value(this: Blob) {
        return new Promise<ArrayBuffer>((resolve) => {
          const reader = new FileReader();
          reader.onload = () => resolve(reader.result as ArrayBuffer);
          reader.readAsArrayBuffer(this);
        });
      },
    });
  }
  vi.spyOn(console, 'error').mockImplementation(() => {});
  Object.defineProperty(window, '__QB_HOST__', {
    configurable: true,
    value: {
      invoke: async (cmd: string) => answers[cmd]?.() ?? null,
      transformCallback: () => 1,
      unregisterCallback: () => {},
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
    },
  });
});

afterEach(() => {
  cleanup();
  delete (window as { __QB_HOST__?: unknown }).__QB_HOST__;
  vi.restoreAllMocks();
});

function exportAs(entry: string) {
  fireEvent.click(screen.getByRole('button', { name: /Export/ }));
  fireEvent.click(screen.getByRole('menuitem', { name: entry }));
}

describe('ExportMenu', () => {
  it.each<[string, string, Answers, string]>([
    [
      'a refused write',
      'Export CSV',
      {
        'plugin:dialog|save': () => '/x/a.csv',
        'plugin:fs|write_file': fail('forbidden path: /x/a.csv'),
      },
      'forbidden path: /x/a.csv',
    ],
    [
      'a failing dialog',
      'Export XLSX',
      {
        'plugin:dialog|save': fail('no display'),
      },
      'no display',
    ],
  ])('shows %s to the user', async (_name, entry, host, message) => {
    answers = host;
    render(<ExportMenu sheets={[sheet]} filename="sessions" />);
    exportAs(entry);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Export failed');
    expect(alert.textContent).toContain(message);
    // the next try starts clean
    fireEvent.click(screen.getByRole('button', { name: /Export/ }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('menu')).toBeTruthy();
  });

  it('shows nothing when the user cancels the save dialog', async () => {
    const saved = vi.fn(() => null);
    answers = { 'plugin:dialog|save': saved };
    render(<ExportMenu sheets={[sheet]} filename="sessions" />);
    exportAs('Export CSV');
    await vi.waitFor(() => expect(saved).toHaveBeenCalled());
    await Promise.resolve();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
