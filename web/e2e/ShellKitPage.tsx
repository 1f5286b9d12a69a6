// Test-build page: the shared table, filter and export widgets on fixed data,
// plus handles that let browser tests drive the sync badge and the theme.
import { useMemo, useRef, useState } from 'react';
import type { ColumnDef } from '@tanstack/react-table';
import { PageHeader } from '@/ui/PageHeader';
import { setSyncStatus } from '@/data/sync';
import { useUiStore } from '@/data/uiStore';
import { DataTable } from '@/ui/DataTable';
import { FilterBar, type FilterValues } from '@/ui/FilterBar';
import { ExportMenu } from '@/ui/ExportMenu';
import { exportFileName, type ExportSheet } from '@/ui/export';
import { formatCurrency } from '@/ui/format';
import { Card, CardContent, CardHeader, CardTitle } from '@/ui/card';
import { AdjustedToggle, RakebackToggle } from '@/ui/toggles';

interface KitRow {
  id: string;
  name: string;
  site: string;
  stake: string;
  date: string;
  profit: number;
  hours: number;
}

const SITES = ['Poker Stars', 'GG', 'ACR'];
// more stakes than a filter lists without its search box
const STAKES = ['NL2', 'NL5', 'NL10', 'NL25', 'NL50', 'NL100', 'NL200', 'PLO50'];

function makeRows(): KitRow[] {
  return Array.from({ length: 45 }, (_, i) => ({
    id: `row-${String(i + 1).padStart(2, '0')}`,
    name: i % 5 === 0 ? `Special ${i + 1}` : `Player ${String(i + 1).padStart(2, '0')}`,
    site: SITES[i % 3],
    stake: STAKES[i % STAKES.length],
    // one row a day from 1 January 2025
    date: `2025-${i < 31 ? '01' : '02'}-${String((i % 31) + 1).padStart(2, '0')}`,
    profit: (i % 7) * 25 - 60 + i / 4,
    hours: (i % 6) + 0.5,
  }));
}

const columns: ColumnDef<KitRow, unknown>[] = [
  { accessorKey: 'name', header: 'Name' },
  { accessorKey: 'site', header: 'Site' },
  { accessorKey: 'profit', header: 'Profit', cell: ({ getValue }) => formatCurrency(getValue() as number) },
  { accessorKey: 'hours', header: 'Hours' },
];

declare global {
  interface Window {
    __qbKit?: {
      setSyncStatus: typeof setSyncStatus;
      setTheme: (theme: string) => void;
      bulkDeleted: string[][];
      bulkEdited: string[][];
    };
  }
}

const kit = {
  setSyncStatus,
  setTheme: (theme: string) => useUiStore.getState().setTheme(theme as never),
  bulkDeleted: [] as string[][],
  bulkEdited: [] as string[][],
};
if (typeof window !== 'undefined') window.__qbKit = kit;

export function ShellKitPage() {
  const [rows, setRows] = useState(makeRows);
  const [values, setValues] = useState<FilterValues>({ site: '', stake: '', from: '', to: '', quickRange: '' });
  const adjusted = useUiStore((s) => s.allocationAdjusted.dashboard);
  const setAdjusted = useUiStore((s) => s.setAllocationAdjusted);
  const rakeback = useUiStore((s) => s.includeRakeback);
  const setRakeback = useUiStore((s) => s.setIncludeRakeback);
  const chartRef = useRef<HTMLDivElement>(null);
  const cardRef = useRef<HTMLDivElement>(null);

  const shown = useMemo(
    () =>
      rows.filter(
        (r) =>
          (!values.site || r.site === values.site) &&
          (!values.stake || r.stake === values.stake) &&
          (!values.from || r.date >= values.from) &&
          (!values.to || r.date <= values.to),
      ),
    [rows, values.site, values.stake, values.from, values.to],
  );
  const sheets: ExportSheet[] = [
    {
      name: 'Kit rows',
      columns: [
        { key: 'name', header: 'Name' },
        { key: 'site', header: 'Site' },
        { key: 'profit', header: 'Profit', format: 'currency' },
        { key: 'hours', header: 'Hours', format: 'hours' },
      ],
      rows: shown as unknown as Record<string, unknown>[],
    },
  ];
  const filename = exportFileName('kit', { site: values.site });

  return (
    <>
      <PageHeader
        title="Widget kit"
        headerExtra={<ExportMenu sheets={sheets} filename={filename} chartRef={chartRef} />}
      />
      <div className="flex flex-col gap-6 p-4 md:p-6">
        <div className="flex flex-wrap items-center gap-4" data-testid="kit-toggles">
          <AdjustedToggle checked={adjusted} onChange={(v) => setAdjusted('dashboard', v)} />
          <RakebackToggle checked={rakeback} onChange={setRakeback} />
        </div>
        <DataTable
          columns={columns}
          data={shown}
          searchColumn="name"
          pageSize={10}
          onBulkDelete={(ids) => {
            kit.bulkDeleted.push(ids);
            setRows((rs) => rs.filter((r) => !ids.includes(r.id)));
          }}
          onBulkEdit={(ids) => kit.bulkEdited.push(ids)}
          mobileColumns={['name', 'profit']}
          toolbarLeading={
            <FilterBar
              filters={[
                { key: 'site', label: 'Sites', options: SITES.map((s) => ({ value: s, label: s })) },
                { key: 'stake', label: 'Stakes', options: STAKES.map((s) => ({ value: s, label: s })) },
              ]}
              values={values}
              onChange={setValues}
            />
          }
        />
        <div className="grid gap-4 md:grid-cols-2">
          <Card>
            <CardHeader>
              <CardTitle>Chart</CardTitle>
            </CardHeader>
            <CardContent>
              <div ref={chartRef} data-testid="kit-chart" className="bg-card">
                <svg viewBox="0 0 200 100" width="200" height="100" role="img" aria-label="Bars">
                  {[40, 70, 25, 90, 55].map((h, i) => (
                    <rect key={i} x={10 + i * 38} y={100 - h} width="28" height={h} fill="#6366f1" />
                  ))}
                </svg>
              </div>
            </CardContent>
          </Card>
          <Card ref={cardRef} data-testid="kit-card">
            <CardHeader>
              <CardTitle>Summary</CardTitle>
            </CardHeader>
            <CardContent>
              <span className="text-sm text-muted-foreground">{shown.length} rows</span>
            </CardContent>
          </Card>
          <div data-testid="kit-card-export">
            <ExportMenu sheets={sheets} filename="kit-card" chartRef={cardRef} />
          </div>
        </div>
      </div>
    </>
  );
}
