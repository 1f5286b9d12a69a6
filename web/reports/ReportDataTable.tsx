import type { ExportSheet } from '@/ui/export';
import { cn } from '@/ui/cn';
import type { ReportConfig, ReportRow } from './config';
import { formatReportValue } from './ReportChart';

/** The one export sheet of a custom report: the raw group keys, then one number column per series. */
export function reportExportSheet(config: Pick<ReportConfig, 'name' | 'series'>, rows: ReportRow[]): ExportSheet {
  return {
    name: config.name || 'Report',
    columns: [
      { key: 'xLabel', header: 'Group' },
      ...config.series.map((s) => ({ key: s.id, header: s.label, format: 'number' as const })),
    ],
    rows: rows.map((row) => {
      const out: Record<string, unknown> = { xLabel: row.xLabel };
      for (const s of config.series) out[s.id] = row[s.id] ?? '';
      return out;
    }),
  };
}

export interface ReportDataTableProps {
  config: Pick<ReportConfig, 'series'>;
  rows: ReportRow[];
  /** Text of a row's group cell (raw key by default). */
  groupText?: (key: string) => string;
  stickyHeader?: boolean;
  className?: string;
}

export function ReportDataTable({ config, rows, groupText = (k) => k, stickyHeader, className }: ReportDataTableProps) {
  const th = cn('border-b px-3 py-2 font-medium text-muted-foreground', stickyHeader && 'sticky top-0 bg-card');
  return (
    <div className={cn('overflow-auto rounded-md border', className)} data-testid="report-data-table">
      <table className="w-full text-sm">
        <thead>
          <tr>
            <th className={cn(th, 'text-left')}>Group</th>
            {config.series.map((s) => (
              <th key={s.id} className={cn(th, 'text-right')}>
                {s.label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.xLabel} className="border-b last:border-0">
              <td className="whitespace-nowrap px-3 py-1.5">{groupText(row.xLabel)}</td>
              {config.series.map((s) => (
                <td key={s.id} className="px-3 py-1.5 text-right tabular-nums">
                  {typeof row[s.id] === 'number' ? formatReportValue(row[s.id]) : '-'}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
