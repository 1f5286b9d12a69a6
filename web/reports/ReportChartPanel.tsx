import { useRef, type RefObject } from 'react';
import type { ReportConfig, ReportRow } from './config';
import { ReportChart } from './ReportChart';

export interface ReportChartPanelProps {
  config: Pick<ReportConfig, 'series' | 'chartType' | 'xAxisGrouping'>;
  data: ReportRow[];
  comparisonData?: ReportRow[] | null;
  isSample: boolean;
  isLoading: boolean;
  chartRef?: RefObject<HTMLDivElement | null>;
  height?: number;
}

export const EMPTY_CHART_TEXT = 'Configure a series and click Run Report to see your data.';

export function ReportChartPanel({
  config,
  data,
  comparisonData,
  isSample,
  isLoading,
  chartRef,
  height = 400,
}: ReportChartPanelProps) {
  const ownRef = useRef<HTMLDivElement>(null);
  const ref = chartRef ?? ownRef;
  return (
    <div className="relative" data-testid="report-chart-panel">
      {isLoading && (
        <div className="absolute inset-0 z-10 flex items-center justify-center bg-background/60">
          <span className="animate-pulse text-sm text-muted-foreground">Loading data...</span>
        </div>
      )}
      {isSample && !isLoading && (
        <div
          className="pointer-events-none absolute inset-0 z-10 flex select-none items-center justify-center"
          aria-hidden="true"
        >
          <span
            className="-rotate-[15deg] text-5xl font-bold tracking-widest text-muted-foreground/20"
            data-testid="sample-watermark"
          >
            SAMPLE DATA
          </span>
        </div>
      )}
      {data.length > 0 ? (
        <ReportChart config={config} data={data} comparisonData={comparisonData} height={height} containerRef={ref} />
      ) : (
        <div className="flex items-center justify-center" style={{ height }}>
          <p className="text-sm text-muted-foreground">{EMPTY_CHART_TEXT}</p>
        </div>
      )}
    </div>
  );
}
