import type { AllocationScreen } from '@/data/uiStore';

export const BUILT_IN_REPORTS = [
  {
    id: 'monthly',
    type: 'monthly',
    title: 'Monthly Summary',
    description: 'Monthly P&L, expenses, hours played, and per-site breakdown for the last 12 months',
    color: '#8b5cf6',
  },
  {
    id: 'pl-breakdown',
    type: 'pl_breakdown',
    title: 'P&L Breakdown',
    description: 'Profit & loss by site, stakes, and time period',
    color: '#6366f1',
  },
  {
    id: 'session-analytics',
    type: 'session_analytics',
    title: 'Session Analytics',
    description: 'Session length vs profit, streaks, best/worst sessions',
    color: '#22c55e',
  },
  {
    id: 'bankroll-history',
    type: 'bankroll_history',
    title: 'Bankroll History',
    description: 'Bankroll growth over time with drawdown analysis',
    color: '#f59e0b',
  },
] as const;

export const BUILT_IN_REPORT_IDS = ['pl-breakdown', 'session-analytics', 'bankroll-history', 'monthly'] as const;

/** The report type of a built-in id; undefined for the id of a saved report. */
export function builtInType(id: string): string | undefined {
  return BUILT_IN_REPORTS.find((r) => r.id === id)?.type;
}

export const ALLOCATION_PAGE_BY_TYPE: Readonly<Record<string, AllocationScreen>> = {
  pl_breakdown: 'plBreakdown',
  session_analytics: 'sessionAnalytics',
  bankroll_history: 'bankrollHistory',
  monthly: 'monthly',
  custom_v2: 'customReport',
};

/** "custom_v2" → "Custom V2": the first "_" becomes a space, every word capitalised. */
export function reportTypeLabel(type: string): string {
  return capitaliseWords(type.replace('_', ' '));
}

/** "stacked_bar" → "Stacked_bar Chart". */
export function chartTypeLine(chartType: unknown): string | null {
  return typeof chartType === 'string' && chartType ? capitaliseWords(`${chartType} chart`) : null;
}

function capitaliseWords(text: string): string {
  return text
    .split(' ')
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(' ');
}
