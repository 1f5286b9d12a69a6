// The workbook import on the Settings page: upload, review, importing, done.
import { useRef, useState, type DragEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { AlertCircle, AlertTriangle, CheckCircle2, ChevronRight, FileSpreadsheet, Upload } from 'lucide-react';
import { useAuthStore } from '@/data/authStore';
import { Button } from '@/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '@/ui/card';
import { Select } from '@/ui/input';
import { cn } from '@/ui/cn';
import {
  durationUnitOf,
  fieldsOfType,
  missingRequiredFields,
  type SheetAnalysis,
  type SheetType,
  type WorkbookData,
} from './matching';
import {
  detectedLine,
  importableRecordCount,
  runImport,
  sheetCounts,
  willImportRest,
  type ImportOutcome,
} from './importRun';
import { importWrites } from './queries';
import { readWorkbookFile } from './readInWorker';

type Step = 'upload' | 'review' | 'importing' | 'done';
const STEPS: { id: Step; label: string }[] = [
  { id: 'upload', label: 'Upload' },
  { id: 'review', label: 'Review' },
  { id: 'importing', label: 'Importing' },
  { id: 'done', label: 'Done' },
];

export const SHEET_TYPES: { type: SheetType; label: string; pill: string }[] = [
  { type: 'session', label: 'Session Log', pill: 'bg-blue-500/15 text-blue-600 dark:text-blue-400' },
  { type: 'snapshot', label: 'Snapshot Log', pill: 'bg-purple-500/15 text-purple-600 dark:text-purple-400' },
  { type: 'time', label: 'Time Tracking', pill: 'bg-orange-500/15 text-orange-600 dark:text-orange-400' },
  { type: 'skip', label: 'Skip', pill: 'bg-muted text-muted-foreground' },
];

function StepBar({ step }: { step: Step }) {
  const current = STEPS.findIndex((s) => s.id === step);
  return (
    <div className="flex flex-wrap items-center gap-1 text-sm" data-testid="import-steps">
      {STEPS.map((s, i) => (
        <span key={s.id} className="flex items-center gap-1">
          {i > 0 && <ChevronRight className="h-4 w-4 text-muted-foreground" />}
          <span
            className={cn(
              i === current ? 'font-medium text-primary' : i < current ? 'text-success' : 'text-muted-foreground',
            )}
          >
            {s.label}
          </span>
        </span>
      ))}
    </div>
  );
}

export function SheetMappingCard({
  sheet,
  onChange,
}: {
  sheet: SheetAnalysis;
  onChange: (changes: Partial<SheetAnalysis>) => void;
}) {
  const type = SHEET_TYPES.find((t) => t.type === sheet.type) ?? SHEET_TYPES[3];
  const missing = missingRequiredFields(sheet);
  const mappedDuration = sheet.columnMappings.duration_minutes;
  return (
    <div className="space-y-3 rounded-lg border p-4" data-testid="sheet-card" data-sheet={sheet.sheetName}>
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-semibold">{sheet.sheetName}</span>
        {sheet.ambiguous && (
          <span title="Detection was ambiguous">
            <AlertTriangle className="h-4 w-4 text-yellow-500" aria-label="Detection was ambiguous" />
          </span>
        )}
        <span className={cn('rounded-full px-2 py-0.5 text-xs font-medium', type.pill)}>{type.label}</span>
        <label className="ml-auto flex items-center gap-2 text-sm">
          Type:
          <Select
            aria-label={`Type of ${sheet.sheetName}`}
            className="h-9 w-40"
            value={sheet.type}
            onChange={(e) => onChange({ type: e.target.value as SheetType, columnMappings: sheet.columnMappings })}
          >
            {SHEET_TYPES.map((t) => (
              <option key={t.type} value={t.type}>
                {t.label}
              </option>
            ))}
          </Select>
        </label>
      </div>
      {sheet.type === 'skip' ? (
        <p className="text-sm text-muted-foreground">This sheet will not be imported.</p>
      ) : (
        <>
          <div className="grid grid-cols-1 gap-x-4 gap-y-2 sm:grid-cols-2">
            {fieldsOfType(sheet.type).map((f) => {
              const value = sheet.columnMappings[f.field] ?? '';
              const unmapped = f.required && !value;
              return (
                <label key={f.field} className="flex items-center gap-2 text-sm">
                  <span className={cn('w-36 shrink-0', unmapped && 'text-destructive')}>
                    {f.label}
                    {f.required ? ' *' : ''}
                  </span>
                  <Select
                    aria-label={`${sheet.sheetName} ${f.label}`}
                    className={cn('h-9', unmapped && 'border-destructive')}
                    value={value}
                    onChange={(e) =>
                      onChange({ columnMappings: { ...sheet.columnMappings, [f.field]: e.target.value } })
                    }
                  >
                    <option value="">— not mapped —</option>
                    {sheet.allColumns.map((c) => (
                      <option key={c} value={c}>
                        {c}
                      </option>
                    ))}
                  </Select>
                  {value && sheet.lowConfidenceFields.includes(f.field) && (
                    <span title="Low confidence match">
                      <AlertTriangle className="h-4 w-4 shrink-0 text-yellow-500" aria-label="Low confidence match" />
                    </span>
                  )}
                </label>
              );
            })}
          </div>
          {sheet.type === 'session' && mappedDuration && (
            <p className="text-sm text-muted-foreground" data-testid="duration-note">
              Duration detected as <b>{sheet.durationUnit}</b>
              {sheet.durationUnit === 'hours' ? ' (will convert to minutes ×60)' : ''}
            </p>
          )}
        </>
      )}
      <div className="flex items-center gap-2 text-xs text-muted-foreground">
        <span>{sheet.rowCount} rows detected</span>
        {sheet.type !== 'skip' && missing.length > 0 && (
          <span className="flex items-center gap-1 text-destructive">
            <AlertCircle className="h-3.5 w-3.5" />
            {missing.length} required field{missing.length > 1 ? 's' : ''} unmapped
          </span>
        )}
      </div>
    </div>
  );
}

export function ExcelImportWizard() {
  const user = useAuthStore((s) => s.user);
  const queryClient = useQueryClient();
  const [step, setStep] = useState<Step>('upload');
  const [workbook, setWorkbook] = useState<WorkbookData | null>(null);
  const [sheets, setSheets] = useState<SheetAnalysis[]>([]);
  const [logLines, setLogLines] = useState<string[]>([]);
  const [dragging, setDragging] = useState(false);
  const [reading, setReading] = useState(false);
  const [uploadError, setUploadError] = useState<string | null>(null);
  const [runError, setRunError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [outcome, setOutcome] = useState<ImportOutcome | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const readFile = async (file: File | undefined) => {
    if (!file) return;
    setReading(true);
    setUploadError(null);
    try {
      const result = await readWorkbookFile(file);
      setWorkbook(result.workbook);
      setSheets(result.analyses);
      setStep('review');
    } catch (err) {
      setUploadError(err instanceof Error ? err.message : String(err));
    } finally {
      setReading(false);
    }
  };

  const changeSheet = (name: string, changes: Partial<SheetAnalysis>) => {
    setSheets((list) =>
      list.map((s) => {
        if (s.sheetName !== name) return s;
        const next = { ...s, ...changes };
        const oldDuration = s.columnMappings.duration_minutes ?? '';
        const newDuration = next.columnMappings.duration_minutes ?? '';
        if (workbook && newDuration !== oldDuration) {
          const data = workbook.sheets.find((d) => d.name === name);
          if (data) next.durationUnit = durationUnitOf(data, newDuration);
        }
        return next;
      }),
    );
  };

  const total = importableRecordCount(sheets);
  const missingAny = sheets.some((s) => s.type !== 'skip' && missingRequiredFields(s).length > 0);

  const startImport = async () => {
    if (!workbook || !user) return;
    setRunning(true);
    setRunError(null);
    setStep('importing');
    const lines: string[] = [];
    setLogLines([]);
    try {
      const result = await runImport(workbook, sheets, user.id, importWrites(user.id), (line, boundary) => {
        lines.push(line);
        if (boundary) setLogLines([...lines]);
      });
      setLogLines([...lines]);
      setOutcome(result);
      setStep('done');
      void queryClient.invalidateQueries();
    } catch (err) {
      setLogLines([...lines]);
      setRunError(err instanceof Error ? err.message : String(err));
    } finally {
      setRunning(false);
    }
  };

  const reset = () => {
    setWorkbook(null);
    setSheets([]);
    setLogLines([]);
    setOutcome(null);
    setRunError(null);
    setUploadError(null);
    setStep('upload');
  };

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    void readFile(e.dataTransfer.files[0]);
  };

  const logBox = (
    <pre
      className="max-h-72 overflow-y-auto whitespace-pre-wrap rounded-md border bg-muted/40 p-3 font-mono text-xs"
      data-testid="import-log"
    >
      {logLines.join('\n')}
    </pre>
  );
  const withErrors = Boolean(outcome && outcome.failures > 0);

  return (
    <Card data-testid="import-wizard">
      <CardHeader>
        <CardTitle className="text-lg">Import from Excel</CardTitle>
      </CardHeader>
      <CardContent className="space-y-4">
        <StepBar step={step} />
        {step === 'upload' && (
          <div className="space-y-4">
            <h3 className="font-medium">Upload Your Excel Workbook</h3>
            <input
              ref={fileInput}
              type="file"
              accept=".xlsx,.xls"
              className="hidden"
              data-testid="import-file"
              onChange={(e) => {
                void readFile(e.target.files?.[0]);
                e.target.value = '';
              }}
            />
            <div
              role="button"
              tabIndex={0}
              onClick={() => fileInput.current?.click()}
              onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && fileInput.current?.click()}
              onDragOver={(e) => {
                e.preventDefault();
                setDragging(true);
              }}
              onDragLeave={() => setDragging(false)}
              onDrop={onDrop}
              className={cn(
                'flex cursor-pointer flex-col items-center gap-2 rounded-lg border-2 border-dashed p-8 text-center transition-colors',
                dragging ? 'border-primary bg-primary/5' : 'border-border hover:bg-accent',
              )}
            >
              <FileSpreadsheet className="h-10 w-10 text-muted-foreground" />
              <span className="font-medium">{reading ? 'Reading workbook...' : 'Drop your .xlsx file here'}</span>
              <span className="text-sm text-muted-foreground">or click to browse</span>
            </div>
            <Button variant="outline" disabled={reading} onClick={() => fileInput.current?.click()}>
              <Upload className="h-4 w-4" /> Browse File
            </Button>
            {uploadError && (
              <p className="flex items-center gap-2 text-sm text-destructive" role="alert">
                <AlertCircle className="h-4 w-4" /> {uploadError}
              </p>
            )}
            <div className="space-y-1 rounded-md bg-muted/40 p-3 text-sm">
              <p className="font-medium">What will be detected and imported:</p>
              <p>
                • <b>Session sheets</b> — date, balances, hands, duration, game type, notes
              </p>
              <p>
                • <b>Snapshot/Log sheets</b> — daily balance snapshots per site
              </p>
              <p>
                • <b>Time tracking sheets</b> — hours/minutes played per session
              </p>
              <p>• Column names are matched automatically — you can review and correct before importing</p>
            </div>
          </div>
        )}
        {step === 'review' && (
          <div className="space-y-4">
            <div className="flex flex-wrap items-center gap-4 text-sm">
              <span>{detectedLine(sheets.length)}</span>
              <span className="flex items-center gap-3 text-xs">
                <span className="flex items-center gap-1">
                  <span className="h-2 w-2 rounded-full bg-blue-500" /> Session
                </span>
                <span className="flex items-center gap-1">
                  <span className="h-2 w-2 rounded-full bg-purple-500" /> Snapshot
                </span>
                <span className="flex items-center gap-1">
                  <span className="h-2 w-2 rounded-full bg-orange-500" /> Time
                </span>
              </span>
            </div>
            {sheets.map((s) => (
              <SheetMappingCard key={s.sheetName} sheet={s} onChange={(changes) => changeSheet(s.sheetName, changes)} />
            ))}
            <p className="text-sm" data-testid="import-summary">
              Will import: <b>{sheetCounts(sheets).session}</b>
              {willImportRest(sheets)} · ~<b>{total}</b> total records
            </p>
            {missingAny && (
              <p className="flex items-center gap-2 text-sm text-destructive">
                <AlertCircle className="h-4 w-4" /> Some required fields (* ) are not mapped. Assign them or mark the
                sheet as Skip.
              </p>
            )}
            <div className="flex gap-2">
              <Button variant="outline" onClick={reset}>
                Back
              </Button>
              <span title={missingAny ? 'Fix required fields before importing' : undefined}>
                <Button disabled={missingAny || total === 0 || running} onClick={() => void startImport()}>
                  Import {total} records
                </Button>
              </span>
            </div>
          </div>
        )}
        {step === 'importing' && (
          <div className="space-y-3">
            <h3 className="font-medium">Importing…</h3>
            {logBox}
            {runError && (
              <p className="text-sm text-destructive" role="alert">
                {runError}
              </p>
            )}
          </div>
        )}
        {step === 'done' && (
          <div className="space-y-3" data-testid="import-done">
            <div className="flex items-center gap-2">
              {withErrors ? (
                <AlertTriangle className="h-6 w-6 text-destructive" />
              ) : (
                <CheckCircle2 className="h-6 w-6 text-success" />
              )}
              <h3 className="text-lg font-semibold">
                {withErrors ? 'Import finished with errors' : 'Import Complete!'}
              </h3>
            </div>
            <p className="text-sm text-muted-foreground">
              {withErrors
                ? 'Some rows were not imported — see the log below.'
                : 'Your historical data has been imported successfully.'}
            </p>
            {outcome && (
              <p className="text-sm" data-testid="import-stored">
                Stored {outcome.stored} of {outcome.extracted} rows read.
              </p>
            )}
            {logBox}
            <div className="flex gap-2">
              <Button variant="outline" onClick={reset}>
                Import Another
              </Button>
              <Button onClick={() => window.location.assign('/')}>Go to Dashboard</Button>
            </div>
          </div>
        )}
      </CardContent>
    </Card>
  );
}
