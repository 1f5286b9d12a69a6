import { useMemo } from 'react';
import { useParams } from 'react-router-dom';
import { PageHeader } from '@/ui/PageHeader';
import { useUiStore } from '@/data/uiStore';
import { ALLOCATION_PAGE_BY_TYPE, builtInType } from './builtInReports';
import { CustomReportView } from './CustomReportView';
import { useSavedReport } from './queries';
import { normalizeReportConfig } from './storedConfig';
import { BankrollHistoryReport } from './builtin/BankrollHistoryReport';
import { MonthlySummaryReport } from './builtin/MonthlySummaryReport';
import { PLBreakdownReport } from './builtin/PLBreakdownReport';
import { SessionAnalyticsReport } from './builtin/SessionAnalyticsReport';
import type { BuiltInReportProps } from './builtin/BuiltInReportFrame';

export const UNSUPPORTED_REPORT_TEXT = 'This report was created with an older version and is no longer supported.';

const BUILT_IN_COMPONENTS: Record<string, ((props: BuiltInReportProps) => React.ReactNode) | undefined> = {
  pl_breakdown: PLBreakdownReport,
  monthly: MonthlySummaryReport,
  session_analytics: SessionAnalyticsReport,
  bankroll_history: BankrollHistoryReport,
};

/** The page of one report: a built-in one by its id, or a saved custom report. */
export function ReportPage() {
  const { id = '' } = useParams();
  const fixedType = builtInType(id);
  // Built-in reports never read the saved reports.
  const report = useSavedReport(fixedType ? null : id);
  const row = report.data;
  const type = fixedType ?? row?.report_type;
  const allocPage = type ? ALLOCATION_PAGE_BY_TYPE[type] : undefined;
  const adjusted = useUiStore((s) => (allocPage ? Boolean(s.allocationAdjusted[allocPage]) : false));
  const setAdjusted = useUiStore((s) => s.setAllocationAdjusted);
  const config = useMemo(() => (row ? normalizeReportConfig(row.config) : null), [row]);

  const BuiltIn = type ? BUILT_IN_COMPONENTS[type] : undefined;
  if (BuiltIn) {
    return (
      <BuiltIn
        key={type}
        allocationAdjusted={adjusted}
        allocPage={allocPage}
        onAllocChange={allocPage ? (value: boolean) => setAdjusted(allocPage, value) : undefined}
        backTo="/reports"
        backLabel="Reports"
      />
    );
  }

  let body = null;
  if (report.isError) {
    body = (
      <p className="text-sm text-destructive">
        {report.error instanceof Error ? report.error.message : 'The report could not be read.'}
      </p>
    );
  } else if (row === null) {
    body = <p className="text-center text-sm text-muted-foreground">Report not found — it may have been deleted.</p>;
  } else if (row?.report_type === 'custom_v2' && config) {
    body = <CustomReportView key={row.id} reportId={row.id} config={config} />;
  } else if (row) {
    body = <p className="text-center text-sm text-muted-foreground">{UNSUPPORTED_REPORT_TEXT}</p>;
  }
  return (
    <>
      <PageHeader backTo="/reports" backLabel="Reports" />
      <div className="p-6" data-testid="report-page">
        {body}
      </div>
    </>
  );
}
