import { useMemo, useReducer, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { useQueryClient } from '@tanstack/react-query';
import { Play, Save } from 'lucide-react';
import { PageHeader } from '@/ui/PageHeader';
import { Button } from '@/ui/button';
import { Card } from '@/ui/card';
import { ExportMenu } from '@/ui/ExportMenu';
import { exportFileName } from '@/ui/export';
import { notifyDataChanged } from '@/data/crossWindow';
import { defaultReportConfig, type ReportConfig, type ReportRow } from './config';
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
  // The last successful run, with the configuration it was made for. The preview shows real data
  // only while that is the current configuration: any change returns it to sample data, and a run
  // that finishes after the configuration changed is never shown.
  const [result, setResult] = useState<{
    config: ReportConfig;
    rows: ReportRow[];
    comparison: ReportRow[] | null;
  } | null>(null);
  const [running, setRunning] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const chartRef = useRef<HTMLDivElement>(null);

  // The stored row (edit or copy) replaces the default configuration once, when it arrives.
  const stored = useSavedReport(sourceId);
  const [applied, setApplied] = useState(false);
  if (sourceId && !applied && stored.data !== undefined) {
    setApplied(true);
    const row = stored.data;
    if (row && storedConfigVersion(row.config) === 2) {
      const next = normalizeReportConfig(row.config);
      if (!editId) next.name = `${next.name} (Copy)`;
      dispatch({ type: 'LOAD_CONFIG', config: next });
    }
  }
  const loaded = !sourceId || applied;
  const readError =
    sourceId && stored.data === null
      ? REPORT_NOT_FOUND
      : stored.error
        ? stored.error instanceof Error
          ? stored.error.message
          : String(stored.error)
        : null;
  const error = saveError ?? readError;

  const sampleRows = useMemo(() => generateSampleData(config), [config]);

  const run = async () => {
    if (!userId) return;
    const startedFor = config;
    setRunning(true);
    try {
      const rows = await runReport(startedFor, userId, lists.lookups);
      let comparison: ReportRow[] | null = null;
      if (startedFor.comparison.enabled) {
        const previous = {
          ...startedFor,
          filters: previousPeriodFilters(startedFor.filters),
          comparison: { enabled: false },
        };
        comparison = await runReport(previous, userId, lists.lookups);
      }
      setResult({ config: startedFor, rows, comparison });
    } catch (err) {
      console.error('Report run failed:', err);
    } finally {
      setRunning(false);
    }
  };

  const save = async () => {
    if (!userId) return;
    setSaving(true);
    setSaveError(null);
    try {
      await saveReport({ userId, config, editId });
      notifyDataChanged(cache, 'saved_reports');
      navigate('/reports');
    } catch (err) {
      setSaveError(err instanceof Error ? err.message : String(err));
    } finally {
      setSaving(false);
    }
  };

  const real = result !== null && result.config === config;
  const realRows = useMemo(() => (real ? result.rows : []), [real, result]);
  const realComparison = real ? result.comparison : null;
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
            <Button
              variant="outline"
              size="sm"
              onClick={() => void save()}
              disabled={saving || !loaded || !config.name.trim()}
            >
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
        <div
          className="border-b bg-destructive/10 px-4 py-2 text-sm text-destructive md:px-6"
          role="alert"
          data-testid="save-error"
        >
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
