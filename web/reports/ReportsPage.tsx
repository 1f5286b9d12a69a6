import { Link } from 'react-router-dom';
import { useQueryClient } from '@tanstack/react-query';
import {
  Calendar,
  ChartColumn,
  Clock,
  Copy,
  Pencil,
  Plus,
  SlidersHorizontal,
  Star,
  Trash2,
  TrendingUp,
} from 'lucide-react';
import { PageHeader } from '@/ui/PageHeader';
import { Button, buttonVariants } from '@/ui/button';
import { cn } from '@/ui/cn';
import { notifyDataChanged } from '@/data/crossWindow';
import { BUILT_IN_REPORTS, chartTypeLine, reportTypeLabel } from './builtInReports';
import {
  deleteSavedReport,
  setReportFavorite,
  useSavedReports,
  useSignedInUserId,
  type SavedReportRow,
} from './queries';

const ICONS = {
  monthly: Calendar,
  'pl-breakdown': ChartColumn,
  'session-analytics': TrendingUp,
  'bankroll-history': Clock,
} as const;

const heading = 'text-xs font-semibold uppercase tracking-wide text-muted-foreground';
const card = 'rounded-lg border bg-card p-4 transition-colors hover:border-primary/50';

export function ReportsPage() {
  const userId = useSignedInUserId();
  const cache = useQueryClient();
  const saved = useSavedReports(userId).data ?? [];

  const toggleStar = async (row: SavedReportRow) => {
    if (!userId) return;
    try {
      await setReportFavorite(userId, row.id, !row.is_favorite);
      notifyDataChanged(cache, 'saved_reports');
    } catch (err) {
      console.error('Star failed:', err);
    }
  };
  const remove = async (row: SavedReportRow) => {
    if (!userId || !window.confirm('Delete this saved report?')) return;
    try {
      await deleteSavedReport(userId, row.id);
      notifyDataChanged(cache, 'saved_reports');
    } catch (err) {
      console.error('Delete failed:', err);
    }
  };

  return (
    <>
      <PageHeader title="Reports" />
      <div className="space-y-8 p-4 md:p-6">
        <section className="space-y-3">
          <h2 className={heading}>Built-in Reports</h2>
          <div className="grid gap-3 md:grid-cols-3" data-testid="built-in-reports">
            {BUILT_IN_REPORTS.map((r) => {
              const Icon = ICONS[r.id];
              return (
                <Link key={r.id} to={`/reports/${r.id}`} className={card} data-testid="built-in-card">
                  <div className="flex items-center gap-3">
                    <span
                      className="flex h-9 w-9 items-center justify-center rounded-md"
                      style={{ background: `${r.color}20`, color: r.color }}
                    >
                      <Icon className="h-5 w-5" />
                    </span>
                    <span className="font-medium">{r.title}</span>
                  </div>
                  <p className="mt-2 text-xs text-muted-foreground">{r.description}</p>
                </Link>
              );
            })}
            <Link to="/reports/new" className={cn(card, 'border-dashed')} data-testid="custom-report-card">
              <div className="flex items-center gap-3">
                <span className="flex h-9 w-9 items-center justify-center rounded-md bg-muted">
                  <SlidersHorizontal className="h-5 w-5" />
                </span>
                <span className="font-medium">Custom Report</span>
              </div>
              <p className="mt-2 text-xs text-muted-foreground">
                Build a custom report with your own axes, filters, and chart type. Save to your library.
              </p>
            </Link>
          </div>
        </section>

        <section className="space-y-3">
          <div className="flex items-center justify-between">
            <h2 className={heading}>Saved Reports</h2>
            <Link to="/reports/new" className={buttonVariants({ size: 'sm', variant: 'outline' })}>
              <Plus className="h-4 w-4" /> New Report
            </Link>
          </div>
          {saved.length === 0 ? (
            <div className="rounded-lg border bg-card p-8 text-center text-sm text-muted-foreground">
              No saved reports yet. Build a custom report and save it to see it here.
            </div>
          ) : (
            <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3" data-testid="saved-reports">
              {saved.map((row) => {
                const chartLine = chartTypeLine((row.config as { chartType?: unknown } | null)?.chartType);
                return (
                  <div key={row.id} className="group rounded-lg border bg-card p-4" data-testid="saved-report-card">
                    <div className="flex items-start gap-2">
                      <div className="min-w-0 flex-1">
                        <div className="flex items-center gap-1.5 font-medium">
                          <span className="truncate" data-testid="saved-report-name">
                            {row.name}
                          </span>
                          {row.is_favorite && (
                            <Star className="h-3.5 w-3.5 shrink-0 fill-warning text-warning" aria-label="Favourite" />
                          )}
                        </div>
                        <span className="mt-1 inline-block rounded-md bg-secondary px-2 py-0.5 text-xs text-secondary-foreground">
                          {reportTypeLabel(row.report_type)}
                        </span>
                      </div>
                      <div className="flex shrink-0 gap-0.5 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
                        <Button
                          variant="ghost"
                          size="icon"
                          className="h-8 w-8"
                          aria-label={row.is_favorite ? 'Unstar' : 'Star'}
                          onClick={() => void toggleStar(row)}
                        >
                          <Star className={cn('h-4 w-4', row.is_favorite && 'fill-warning text-warning')} />
                        </Button>
                        <Link
                          to={`/reports/new?edit=${row.id}`}
                          aria-label="Edit"
                          className="inline-flex h-8 w-8 items-center justify-center rounded-md hover:bg-accent"
                        >
                          <Pencil className="h-4 w-4" />
                        </Link>
                        <Link
                          to={`/reports/new?duplicate=${row.id}`}
                          aria-label="Duplicate"
                          className="inline-flex h-8 w-8 items-center justify-center rounded-md hover:bg-accent"
                        >
                          <Copy className="h-4 w-4" />
                        </Link>
                        <Button
                          variant="ghost"
                          size="icon"
                          className="h-8 w-8 text-destructive hover:text-destructive"
                          aria-label="Delete"
                          onClick={() => void remove(row)}
                        >
                          <Trash2 className="h-4 w-4" />
                        </Button>
                      </div>
                    </div>
                    {row.description && <p className="mt-2 text-sm text-muted-foreground">{row.description}</p>}
                    {chartLine && <p className="mt-1 text-xs text-muted-foreground">{chartLine}</p>}
                    <Link
                      to={`/reports/${row.id}`}
                      className={cn(buttonVariants({ variant: 'outline', size: 'sm' }), 'mt-3 w-full')}
                    >
                      Run Report
                    </Link>
                  </div>
                );
              })}
            </div>
          )}
        </section>
      </div>
    </>
  );
}
