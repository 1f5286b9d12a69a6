// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import type { ReportRow } from './config';

// The run is held open by the test; the lookups and the stored row are stubbed.
const pending: { resolve: (rows: ReportRow[]) => void }[] = [];
vi.mock('./loaders', () => ({
  runReport: () => new Promise<ReportRow[]>((resolve) => pending.push({ resolve })),
}));
vi.mock('./queries', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./queries')>();
  return {
    ...actual,
    useSignedInUserId: () => 'user-1',
    useLookupLists: () => ({
      sites: [],
      categories: [],
      stakes: [],
      ready: true,
      lookups: { sites: [], categories: [], stakes: [] },
    }),
    useSavedReport: () => ({ data: undefined, error: null }),
  };
});
vi.mock('@/ui/PageHeader', () => ({
  PageHeader: ({ title, headerExtra }: { title?: string; headerExtra?: React.ReactNode }) => (
    <header>
      <h1>{title}</h1>
      {headerExtra}
    </header>
  ),
}));

const { ReportBuilderPage } = await import('./ReportBuilderPage');

class NoResize {
  observe() {}
  unobserve() {}
  disconnect() {}
}

beforeEach(() => {
  pending.length = 0;
  vi.stubGlobal('ResizeObserver', NoResize);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function renderBuilder() {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <MemoryRouter initialEntries={['/reports/new']}>
        <ReportBuilderPage />
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const sample = () => screen.queryByText('SAMPLE DATA');
const finish = async (rows: ReportRow[]) => {
  await act(async () => {
    pending.shift()!.resolve(rows);
  });
};

describe('report builder runs', () => {
  it('shows real rows after a run, and sample data again after any change', async () => {
    renderBuilder();
    expect(sample()).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Run Report' }));
    expect(screen.getByRole('button', { name: 'Running...' })).toHaveProperty('disabled', true);
    await finish([{ xLabel: '2026-03' }]);
    expect(sample()).toBeNull();
    expect(screen.queryByText('Run the report to see aggregated data here.')).toBeNull();
    fireEvent.change(screen.getByLabelText('Report Name'), { target: { value: 'W' } });
    expect(sample()).not.toBeNull();
    expect(screen.getByText('Run the report to see aggregated data here.')).not.toBeNull();
  });

  it('drops a run that finishes after the configuration changed', async () => {
    renderBuilder();
    fireEvent.click(screen.getByRole('button', { name: 'Run Report' }));
    fireEvent.change(screen.getByLabelText('Report Name'), { target: { value: 'Changed meanwhile' } });
    await finish([{ xLabel: '2026-03' }]);
    expect(sample()).not.toBeNull();
    expect(screen.getByText('Run the report to see aggregated data here.')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Run Report' })).toHaveProperty('disabled', false);
  });
});
