import type { ReactNode, RefObject } from 'react';
import { PageHeader } from '@/ui/PageHeader';
import { AdjustedToggle } from '@/ui/toggles';
import { ExportMenu } from '@/ui/ExportMenu';
import type { ExportSheet } from '@/ui/export';
import type { AllocationScreen } from '@/data/uiStore';

/** What every built-in report receives from its page. */
export interface BuiltInReportProps {
  allocationAdjusted: boolean;
  allocPage?: AllocationScreen;
  onAllocChange?: (value: boolean) => void;
  backTo: string;
  backLabel: string;
}

export function BuiltInReportFrame({
  props,
  title,
  subtitle,
  sheets,
  filename,
  chartRef,
  titleExtra,
  children,
}: {
  props: BuiltInReportProps;
  title: string;
  subtitle?: string;
  sheets: ExportSheet[];
  filename: string;
  chartRef?: RefObject<HTMLElement | null>;
  titleExtra?: ReactNode;
  children: ReactNode;
}) {
  const { allocPage, onAllocChange, allocationAdjusted, backTo, backLabel } = props;
  return (
    <>
      <PageHeader
        backTo={backTo}
        backLabel={backLabel}
        headerExtra={
          <div className="flex items-center gap-2">
            <ExportMenu sheets={sheets} filename={filename} chartRef={chartRef} />
            {allocPage && onAllocChange && <AdjustedToggle checked={allocationAdjusted} onChange={onAllocChange} />}
          </div>
        }
      />
      <div className="space-y-4 p-6" data-testid="built-in-report">
        <div className="flex flex-wrap items-end justify-between gap-3">
          <div>
            <h2 className="text-2xl font-bold">{title}</h2>
            {subtitle && <p className="text-sm text-muted-foreground">{subtitle}</p>}
          </div>
          {titleExtra}
        </div>
        {children}
      </div>
    </>
  );
}

export const PROFIT_COLOR = 'oklch(0.55 0.18 145)';
export const LOSS_COLOR = 'oklch(0.577 0.245 27.325)';
export const signColor = (v: number) => (v >= 0 ? PROFIT_COLOR : LOSS_COLOR);
export const signClass = (v: number) => (v >= 0 ? 'text-success' : 'text-destructive');

export function StatCard({
  title,
  value,
  className,
  below,
}: {
  title: string;
  value: ReactNode;
  className?: string;
  below?: ReactNode;
}) {
  return (
    <div className="rounded-lg border bg-card p-4" data-testid="stat-card">
      <div className="text-xs text-muted-foreground">{title}</div>
      <div className={`mt-1 text-xl font-semibold tabular-nums ${className ?? ''}`}>{value}</div>
      {below && <div className="mt-0.5 text-xs text-muted-foreground">{below}</div>}
    </div>
  );
}
