// The balance rule and the session-group rules the session screens use.
export { allocationMap, applyAllocation, computeSiteBalance, nonPlaySiteIds } from '@/bankroll/balance';
export { countSessions, groupSessions, sessionGroupKey } from '@/bankroll/sessionGroups';
export type { BalanceSession, BalanceTransaction } from '@/bankroll/types';
