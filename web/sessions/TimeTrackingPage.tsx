import { useEffect, useMemo, useRef, useState } from 'react';
import type { ColumnDef } from '@tanstack/react-table';
import { Clock, Link2, Plus } from 'lucide-react';
import {
  Button,
  Card,
  DataTable,
  Dialog,
  DialogContent,
  FilterBar,
  formatClock,
  formatShortDate,
  Select,
  toDateKey,
  useConfirmDialog,
  type FilterValues,
} from '@/ui';
import { errorMessage } from '@/data/network';
import { PageHeader } from '@/ui/PageHeader';
import { actionsColumn, RowActions } from '@/ui/RowActions';
import {
  bulkDeleteLocalFirst,
  deleteLocalFirst,
  insertLocalFirst,
  updateLocalFirst,
  useNotify,
  useSites,
  useTimeEntries,
  useUserId,
} from './queries';
import { insertOnce } from './save';
import {
  SESSION_TYPES,
  filterTimeEntries,
  formatEntryDuration,
  formatStartEnd,
  monthTotals,
  nextSessionNumber,
  sessionTypeLabel,
  stopwatchMinutes,
  timeEntrySource,
} from './timeEntries';
import { BulkEditTimeEntriesForm, TimeEntryForm } from './TimeEntryForm';
import type { TimeEntryRow } from './types';
import { SiteDot } from './widgets';

const EMPTY_FILTERS: FilterValues = { session_type: '', from: '', to: '', quickRange: '' };

type DialogState = { kind: 'none' } | { kind: 'form'; entry?: TimeEntryRow } | { kind: 'bulk'; ids: string[] };

export function TimeTrackingPage() {
  const userId = useUserId();
  const sitesData = useSites().data;
  const sites = useMemo(() => sitesData ?? [], [sitesData]);
  const entriesQuery = useTimeEntries();
  const entries = useMemo(() => entriesQuery.data ?? [], [entriesQuery.data]);
  const notify = useNotify();
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [filters, setFilters] = useState<FilterValues>(EMPTY_FILTERS);
  const [dialog, setDialog] = useState<DialogState>({ kind: 'none' });
  const [bulkPending, setBulkPending] = useState(false);
  const [bulkError, setBulkError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);

  // Stopwatch: page state only.
  const [start, setStart] = useState<Date | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [swSite, setSwSite] = useState('');
  const [swType, setSwType] = useState('');
  const [stopping, setStopping] = useState(false);
  const runId = useRef<string | null>(null);
  const running = start !== null;

  useEffect(() => {
    if (!start) return;
    const tick = () => setElapsed(Math.max(0, Math.floor((Date.now() - start.getTime()) / 1000)));
    tick();
    const t = setInterval(tick, 1000);
    return () => clearInterval(t);
  }, [start]);

  const stopAndSave = async () => {
    if (!start || !userId || stopping) return;
    setStopping(true);
    const end = new Date();
    const date = toDateKey(start);
    try {
      await insertOnce({ insert: insertLocalFirst, update: updateLocalFirst }, 'time_entries', {
        id: (runId.current ??= crypto.randomUUID()),
        user_id: userId,
        entry_date: date,
        session_number: nextSessionNumber(entries, date),
        start_time: start.toISOString(),
        end_time: end.toISOString(),
        duration_minutes: stopwatchMinutes(start, end),
        site_id: swSite || null,
        session_type: swType || null,
      });
      setStart(null);
      setElapsed(0);
      setSwType('');
      runId.current = null;
      notify('time_entries');
    } catch (err) {
      // The stopwatch keeps running; a second press saves with the later end.
      console.error('Stopwatch save failed:', err);
    } finally {
      setStopping(false);
    }
  };

  const month = useMemo(() => monthTotals(entries, new Date()), [entries]);
  const shown = useMemo(() => filterTimeEntries(entries, filters), [entries, filters]);
  const siteById = useMemo(() => new Map(sites.map((s) => [s.id, s])), [sites]);

  const deleteEntry = async (e: TimeEntryRow) => {
    const ok = await confirm({
      title: 'Delete this entry?',
      description: 'This action cannot be undone.',
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok) return;
    setActionError(null);
    try {
      await deleteLocalFirst('time_entries', e.id);
      notify('time_entries');
    } catch (err) {
      setActionError(errorMessage(err, 'Delete failed'));
    }
  };

  const bulkDelete = async (ids: string[]) => {
    setActionError(null);
    try {
      await bulkDeleteLocalFirst('time_entries', ids);
      notify('time_entries');
    } catch (err) {
      setActionError(errorMessage(err, 'Delete failed'));
    }
  };

  const applyBulk = async (changes: Record<string, string | null>) => {
    if (dialog.kind !== 'bulk') return;
    setBulkPending(true);
    setBulkError(null);
    try {
      const results = await Promise.allSettled(dialog.ids.map((id) => updateLocalFirst('time_entries', id, changes)));
      notify('time_entries');
      const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
      if (failed) throw failed.reason;
      setDialog({ kind: 'none' });
    } catch (err) {
      setBulkError(errorMessage(err, 'Update failed'));
    } finally {
      setBulkPending(false);
    }
  };

  const columns = useMemo<ColumnDef<TimeEntryRow, unknown>[]>(
    () => [
      {
        accessorKey: 'entry_date',
        header: 'Date',
        cell: ({ row }) => <span className="whitespace-nowrap">{formatShortDate(row.original.entry_date)}</span>,
      },
      {
        id: 'session_number',
        header: 'Session #',
        accessorFn: (e) => e.session_number ?? 0,
        cell: ({ row }) => `#${row.original.session_number ?? ''}`,
      },
      {
        id: 'site',
        header: 'Site',
        accessorFn: (e) => (e.site_id && (siteById.get(e.site_id)?.name ?? e.poker_sites?.name)) || '-',
        cell: ({ row, getValue }) => {
          const name = getValue() as string;
          if (name === '-') return '-';
          const color = siteById.get(row.original.site_id ?? '')?.color ?? row.original.poker_sites?.color;
          return (
            <span className="flex items-center gap-2 whitespace-nowrap">
              <SiteDot color={color} />
              {name}
            </span>
          );
        },
      },
      { id: 'type', header: 'Type', accessorFn: (e) => sessionTypeLabel(e.session_type) },
      {
        id: 'duration',
        header: 'Duration',
        accessorFn: (e) => Number(e.duration_minutes) || 0,
        cell: ({ row }) => formatEntryDuration(row.original.duration_minutes),
      },
      {
        id: 'source',
        header: 'Source',
        accessorFn: (e) => timeEntrySource(e),
        cell: ({ getValue }) =>
          getValue() === 'Session' ? (
            <span className="inline-flex items-center gap-1 text-xs text-muted-foreground">
              <Link2 className="h-3.5 w-3.5" /> Session
            </span>
          ) : (
            (getValue() as string)
          ),
      },
      {
        id: 'start_end',
        header: 'Start / End',
        enableSorting: false,
        accessorFn: (e) => formatStartEnd(e),
        cell: ({ getValue }) => <span className="whitespace-nowrap">{getValue() as string}</span>,
      },
      {
        accessorKey: 'notes',
        header: 'Notes',
        cell: ({ row }) => <div className="max-w-[200px] truncate">{row.original.notes || '-'}</div>,
      },
      actionsColumn<TimeEntryRow>((r) => (
        <RowActions onEdit={() => setDialog({ kind: 'form', entry: r })} onDelete={() => void deleteEntry(r)} />
      )),
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [siteById],
  );

  const closeDialog = () => setDialog({ kind: 'none' });
  const activeSites = sites.filter((s) => s.is_active !== false);

  return (
    <>
      <PageHeader title="Time Tracking" />
      <div className="flex flex-col gap-4 p-4 md:p-6" data-testid="time-tracking-page">
        <Card className="p-4">
          <div className="flex flex-col gap-4 md:flex-row md:items-start md:justify-between">
            <div className="flex flex-col gap-3">
              <div className="flex items-center gap-2 text-sm font-semibold">
                <Clock className="h-4 w-4" /> Session Timer
              </div>
              <div className="font-mono text-4xl font-semibold tabular-nums" data-testid="stopwatch">
                {formatClock(elapsed)}
              </div>
              <div className="flex flex-col gap-2 sm:flex-row">
                <Select
                  aria-label="Stopwatch site"
                  value={swSite}
                  disabled={running}
                  onChange={(e) => setSwSite(e.target.value)}
                >
                  <option value="">All Sites</option>
                  {activeSites.map((s) => (
                    <option key={s.id} value={s.id}>
                      {s.name}
                    </option>
                  ))}
                </Select>
                <Select
                  aria-label="Stopwatch session type"
                  value={swType}
                  disabled={running}
                  onChange={(e) => setSwType(e.target.value)}
                >
                  <option value="">Session Type</option>
                  {SESSION_TYPES.map((t) => (
                    <option key={t.value} value={t.value}>
                      {t.label}
                    </option>
                  ))}
                </Select>
                {running ? (
                  <Button variant="destructive" disabled={stopping} onClick={() => void stopAndSave()}>
                    Stop &amp; Save
                  </Button>
                ) : (
                  <Button
                    onClick={() => {
                      runId.current = null;
                      setElapsed(0);
                      setStart(new Date());
                    }}
                  >
                    Start
                  </Button>
                )}
              </div>
            </div>
            <div className="text-sm md:text-right" data-testid="month-totals">
              <div className="font-semibold">This month: {month.hours.toFixed(1)}h</div>
              {month.byType.map((t) => (
                <div key={t.type} className="text-muted-foreground">
                  {t.label}: {t.hours.toFixed(1)}h
                </div>
              ))}
            </div>
          </div>
        </Card>

        {actionError && (
          <p className="text-sm text-destructive" role="alert">
            {actionError}
          </p>
        )}
        <DataTable
          columns={columns}
          data={shown}
          mobileColumns={['entry_date', 'duration', 'type']}
          onBulkDelete={(ids) => void bulkDelete(ids)}
          onBulkEdit={(ids) => {
            setBulkError(null);
            setDialog({ kind: 'bulk', ids });
          }}
          toolbarLeading={
            <div className="flex flex-wrap items-start justify-between gap-2">
              <FilterBar
                filters={[
                  {
                    key: 'session_type',
                    label: 'Types',
                    options: SESSION_TYPES.map((t) => ({ value: t.value, label: t.label })),
                  },
                ]}
                values={filters}
                onChange={setFilters}
              />
              <div className="flex items-center gap-3">
                <span className="text-sm text-muted-foreground" data-testid="entry-count">
                  {shown.length} time entries
                </span>
                <Button size="sm" onClick={() => setDialog({ kind: 'form' })}>
                  <Plus className="h-4 w-4" /> Add Manual
                </Button>
              </div>
            </div>
          }
        />
      </div>
      <Dialog open={dialog.kind === 'form'} onOpenChange={(o) => !o && closeDialog()}>
        <DialogContent onClose={closeDialog}>
          {dialog.kind === 'form' && (
            <TimeEntryForm
              entry={dialog.entry}
              sites={sites}
              existingEntriesForDate={entries}
              onSuccess={() => {
                closeDialog();
                notify('time_entries');
              }}
            />
          )}
        </DialogContent>
      </Dialog>
      <Dialog open={dialog.kind === 'bulk'} onOpenChange={(o) => !o && closeDialog()}>
        <DialogContent onClose={closeDialog}>
          {dialog.kind === 'bulk' && (
            <BulkEditTimeEntriesForm
              count={dialog.ids.length}
              sites={sites}
              isPending={bulkPending}
              error={bulkError}
              onSave={(c) => void applyBulk(c)}
            />
          )}
        </DialogContent>
      </Dialog>
      <ConfirmDialog />
    </>
  );
}
