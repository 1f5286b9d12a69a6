import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Pencil, Play } from 'lucide-react';
import { Button } from '@/ui/button';
import { ExportMenu } from '@/ui/ExportMenu';
import { exportFileName } from '@/ui/export';
import type { ReportConfig, ReportRow } from './config';
import { previousPeriodFilters } from './engine';
import { runReport } from './loaders';
import { useLookupLists, useSignedInUserId } from './queries';
import { ReportChartPanel } from './ReportChartPanel';
import { ReportDataTable, reportExportSheet } from './ReportDataTable';
import { formatGroupLabel } from './sources';

export interface CustomReportViewProps {
  reportId: string;
  /** The saved report's configuration, already checked (see normalizeReportConfig). */
  config: ReportConfig;
}

export function CustomReportView({ reportId, config }: CustomReportViewProps) {
  const userId = useSignedInUserId();
  const navigate = useNavigate();
  const lists = useLookupLists(userId);
  const [rows, setRows] = useState<ReportRow[]>([]);
  const [comparison, setComparison] = useState<ReportRow[] | null>(null);
  const [running, setRunning] = useState(false);
  const [hasRun, setHasRun] = useState(false);
  const runningRef = useRef(false);
  const chartRef = useRef<HTMLDivElement>(null);

  const run = useCallback(async () => {
    if (!userId || runningRef.current) return;
    runningRef.current = true;
    setRunning(true);
    try {
      const lookups = lists.lookups;
      setRows(await runReport(config, userId, lookups));
      if (config.comparison.enabled) {
        const previous = { ...config, filters: previousPeriodFilters(config.filters), comparison: { enabled: false } };
        setComparison(await runReport(previous, userId, lookups));
      } else {
        setComparison(null);
      }
      setHasRun(true);
    } catch (err) {
      console.error('Report failed:', err);
    } finally {
      runningRef.current = false;
      setRunning(false);
    }
  }, [userId, lists.lookups, config]);

  // The first run starts by itself once the user and the three lists are known.
  useEffect(() => {
    if (userId && lists.ready && !hasRun && !runningRef.current) void run();
    // only when the user or the lists change
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [userId, lists.ready, lists.lookups]);

  const sheet = useMemo(() => reportExportSheet(config, rows), [config, rows]);

  return (
    <div className="space-y-4" data-testid="custom-report-view">
      {config.description && <p className="text-sm text-muted-foreground">{config.description}</p>}
      <ReportChartPanel
        config={config}
        data={rows}
        comparisonData={comparison}
        isSample={false}
        isLoading={running}
        chartRef={chartRef}
        height={400}
      />
      {rows.length > 0 && (
        <ReportDataTable config={config} rows={rows} groupText={(k) => formatGroupLabel(k, config.xAxisGrouping)} />
      )}
      <div className="flex flex-wrap items-center gap-2">
        <Button variant="outline" size="sm" disabled={running} onClick={() => void run()}>
          <Play className="h-4 w-4" />
          {running ? 'Running...' : 'Refresh'}
        </Button>
        <Button
          variant="outline"
          size="sm"
          onClick={() => navigate(`/reports/new?edit=${encodeURIComponent(reportId)}`)}
        >
          <Pencil className="h-4 w-4" />
          Edit in Builder
        </Button>
        {rows.length > 0 && (
          <ExportMenu sheets={[sheet]} filename={exportFileName(config.name || 'report')} chartRef={chartRef} />
        )}
      </div>
    </div>
  );
}
