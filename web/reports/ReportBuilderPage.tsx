import { useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { useQueryClient } from '@tanstack/react-query';
import { Play, Save } from 'lucide-react';
import { PageHeader } from '@/ui/PageHeader';
import { Button } from '@/ui/button';
import { Card } from '@/ui/card';
import { ExportMenu } from '@/ui/ExportMenu';
import { exportFileName } from '@/ui/export';
import { notifyDataChanged } from '@/data/crossWindow';
import { defaultReportConfig, type ReportRow } from './config';
import { reportConfigReducer } from './builderState';
import { previousPeriodFilters } from './engine';
import { runReport } from './loaders';
import { REPORT_NOT_FOUND, saveReport, useLookupLists, useSavedReport, useSignedInUserId } from './queries';
import { ReportChartPanel } from './ReportChartPanel';
import { ReportDataTable, reportExportSheet } from './ReportDataTable';
import { generateSampleData } from './sample';
import { normalizeReportConfig, storedConfigVersion } from './storedConfig';
import { ChartSection, FiltersSection, OptionsSection, ReportInfoSection, SeriesSection } from './builderSections';

export function ReportBuilderPage() {
  const [params] = useSearchParams();
  const editId = params.get('edit');
  const duplicateId = params.get('duplicate');
  const sourceId = editId ?? duplicateId;
  const userId = useSignedInUserId();
  const navigate = useNavigate();
  const cache = useQueryClient();
  const lists = useLookupLists(userId);

  const [config, dispatch] = useReducer(reportConfigReducer, undefined, () => defaultReportConfig());
  const [mode, setMode] = useState<'sample' | 'real'>('sample');
  const [realRows, setRealRows] = useState<ReportRow[]>([]);
  const [realComparison, setRealComparison] = useState<ReportRow[] | null>(null);
  const [running, setRunning] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(!sourceId);
  const chartRef = useRef<HTMLDivElement>(null);

  // Every configuration change bumps the revision and returns the preview to sample data;
  // a run finishing for an older revision is dropped.
  const revision = useRef(0);
  const configRef = useRef(config);
  useEffect(() => {
    if (configRef.current === config) return;
    configRef.current = config;
    revision.current += 1;
    setMode('sample');
  }, [config]);

  const stored = useSavedReport(sourceId);
  const loadedOnce = useRef(false);
  useEffect(() => {
    if (loadedOnce.current || !sourceId || stored.data === undefined) return;
    loadedOnce.current = true;
    const row = stored.data;
    if (!row) {
      setError(REPORT_NOT_FOUND);
    } else if (storedConfigVersion(row.config) === 2) {
      const next = normalizeReportConfig(row.config);
      if (!editId) next.name = `${next.name} (Copy)`;
      dispatch({ type: 'LOAD_CONFIG', config: next });
    }
    setLoaded(true);
  }, [sourceId, editId, stored.data]);
  useEffect(() => {
    if (stored.error) setError(stored.error instanceof Error ? stored.error.message : String(stored.error));
  }, [stored.error]);

  const sampleRows = useMemo(() => generateSampleData(config), [config]);

  const run = async () => {
    if (!userId) return;
    const startRevision = revision.current;
    setRunning(true);
    try {
      const rows = await runReport(config, userId, lists.lookups);
      let comparison: ReportRow[] | null = null;
      if (config.comparison.enabled) {
        const previous = { ...config, filters: previousPeriodFilters(config.filters), comparison: { enabled: false } };
        comparison = await runReport(previous, userId, lists.lookups);
      }
      if (revision.current === startRevision) {
        setRealRows(rows);
        setRealComparison(comparison);
        setMode('real');
      }
    } catch (err) {
      console.error('Report run failed:', err);
    } finally {
      setRunning(false);
    }
  };

  const save = async () => {
    if (!userId) return;
    setSaving(true);
    setError(null);
    try {
      await saveReport({ userId, config, editId });
      notifyDataChanged(cache, 'saved_reports');
      navigate('/reports');
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    } finally {
      setSaving(false);
    }
  };

  const real = mode === 'real';
  const shownRows = real ? realRows : sampleRows;
  const title = editId ? 'Edit Report' : duplicateId ? 'Duplicate Report' : 'Report Builder';
  const saveText = saving ? 'Saving...' : editId ? 'Update' : 'Save';
  const sheet = useMemo(() => reportExportSheet(config, realRows), [config, realRows]);

  return (
    <div data-testid="report-builder">
      <PageHeader
        title={title}
        backTo="/reports"
        backLabel="Reports"
        headerExtra={
          <div className="flex items-center gap-2" data-testid="builder-actions">
            <Button size="sm" onClick={() => void run()} disabled={running}>
              <Play className="h-4 w-4" />
              {running ? 'Running...' : 'Run Report'}
            </Button>
            <Button variant="outline" size="sm" onClick={() => void save()} disabled={saving || !loaded || !config.name.trim()}>
              <Save className="h-4 w-4" />
              {saveText}
            </Button>
            {real && realRows.length > 0 && (
              <ExportMenu sheets={[sheet]} filename={exportFileName(config.name || 'report')} chartRef={chartRef} />
            )}
          </div>
        }
      />
      {error && (
        <div className="border-b bg-destructive/10 px-4 py-2 text-sm text-destructive md:px-6" role="alert" data-testid="save-error">
          {error}
        </div>
      )}
      <div className="space-y-4 p-4 md:p-6">
        <div className="grid gap-4 lg:grid-cols-3">
          <Card className="p-4 lg:col-span-2">
            <ReportChartPanel
              config={config}
              data={shownRows}
              comparisonData={real ? realComparison : null}
              isSample={!real}
              isLoading={running}
              chartRef={chartRef}
              height={300}
            />
          </Card>
          <Card className="p-4">
            <h2 className="mb-2 text-sm font-semibold">Data</h2>
            {real && realRows.length > 0 ? (
              <ReportDataTable config={config} rows={realRows} stickyHeader className="max-h-[300px]" />
            ) : (
              <p className="text-sm text-muted-foreground">Run the report to see aggregated data here.</p>
            )}
          </Card>
        </div>
        <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-3">
          <Card className="space-y-6 p-4">
            <ReportInfoSection config={config} dispatch={dispatch} />
            <ChartSection config={config} dispatch={dispatch} />
            <OptionsSection config={config} dispatch={dispatch} />
          </Card>
          <Card className="p-4">
            <SeriesSection config={config} dispatch={dispatch} />
          </Card>
          <Card className="p-4">
            <FiltersSection
              config={config}
              dispatch={dispatch}
              sites={lists.sites}
              categories={lists.categories}
              stakes={lists.stakes as never}
            />
          </Card>
        </div>
      </div>
    </div>
  );
}
