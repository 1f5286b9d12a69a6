import { useMemo, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import {
  BookOpen,
  ChevronDown,
  ChevronUp,
  Info,
  Layers,
  ListOrdered,
  Pencil,
  Plus,
  Sigma,
  Anchor,
  Trash2,
} from 'lucide-react';
import { Badge } from '@/ui/badge';
import { Button } from '@/ui/button';
import { PageHeader } from '@/ui/PageHeader';
import { Card, CardContent, CardHeader } from '@/ui/card';
import { cn } from '@/ui/cn';
import { formatCurrency } from '@/ui/format';
import { useConfirmDialog } from '@/ui/useConfirmDialog';
import { useAuthStore } from '@/data/authStore';
import { useUiStore } from '@/data/uiStore';
import {
  allocationPct,
  bucketBySite,
  computeSiteBalanceByDate,
  cumulativeSiteBalance,
  namesSite,
  nonPlaySiteIds,
  signedSiteAmount,
} from './balance';
import {
  deleteRow,
  useBankrollCategories,
  useDashboardSessions,
  usePokerSites,
  useSiteTransactions,
  type AssetTransactionRow,
} from './queries';
import { SiteForm } from './SiteForm';
import type { BankrollCategory, PokerSite } from './types';

export function BalanceModeToggle() {
  const mode = useUiStore((s) => s.balanceMode);
  const setMode = useUiStore((s) => s.setBalanceMode);
  const [hover, setHover] = useState(false);
  const [pinned, setPinned] = useState(false);
  const open = hover || pinned;
  const Icon = mode === 'absolute' ? Anchor : Sigma;
  return (
    <div className="flex items-center gap-1">
      <Button
        variant="outline"
        size="sm"
        data-testid="balance-mode"
        onClick={() => setMode(mode === 'absolute' ? 'cumulative' : 'absolute')}
      >
        <Icon className="h-4 w-4" />
        {mode === 'absolute' ? 'Absolute' : 'Cumulative'}
      </Button>
      <div className="relative" onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)}>
        <Button
          variant="ghost"
          size="icon"
          className="h-8 w-8"
          aria-label="About balance modes"
          aria-expanded={open}
          onClick={() => setPinned((p) => !p)}
        >
          <Info className="h-4 w-4" />
        </Button>
        {open && (
          <div
            role="tooltip"
            className="absolute right-0 top-full z-40 mt-1 w-80 space-y-2 rounded-md border bg-popover p-3 text-sm text-popover-foreground shadow-lg"
          >
            <p>
              <strong>Absolute:</strong> Anchors to the ending balance on your most recent non-tournament session, then
              adds any profits and transactions since. More accurate if you record ending balances consistently.
            </p>
            <p>
              <strong>Cumulative:</strong> Starts from your first session's opening balance and sums every profit and
              transaction from scratch. Useful if ending balances weren't recorded.
            </p>
          </div>
        )}
      </div>
    </div>
  );
}

interface CardProps {
  site: PokerSite;
  balance: number | undefined;
  nonPlay: boolean;
  category: BankrollCategory | undefined;
  transactions: AssetTransactionRow[] | null;
}

function SiteCardBody({ site, balance, nonPlay, category, transactions }: CardProps) {
  const fields = site.custom_fields_schema?.length ?? 0;
  return (
    <div className="space-y-2 text-sm">
      {nonPlay ? (
        <p className="flex items-center gap-2 text-muted-foreground">
          <BookOpen className="h-4 w-4" /> Non-play activity — time only
        </p>
      ) : (
        <>
          <div className="flex items-center justify-between">
            <span className="text-muted-foreground">Current Balance</span>
            <span className="font-semibold tabular-nums" data-testid="site-balance">
              {formatCurrency(balance ?? 0)}
            </span>
          </div>
          <div className="flex items-center justify-between">
            <span className="text-muted-foreground">Allocation</span>
            <span data-testid="site-allocation">{allocationPct(site.bankroll_allocation_pct)}%</span>
          </div>
        </>
      )}
      {category && (
        <div className="flex items-center justify-between">
          <span className="text-muted-foreground">Category</span>
          <Badge variant="outline" style={{ borderColor: category.color, color: category.color }}>
            {category.name}
          </Badge>
        </div>
      )}
      {fields > 0 && (
        <div className="flex items-center justify-between">
          <span className="text-muted-foreground">Custom fields</span>
          <span>{fields}</span>
        </div>
      )}
      {!site.is_active && <Badge variant="secondary">Inactive</Badge>}
      {transactions && (
        <div className="space-y-1 border-t pt-2" data-testid="site-transactions">
          <p className="text-xs font-medium uppercase tracking-wide text-muted-foreground">Transactions</p>
          {transactions.length === 0 ? (
            <p className="text-muted-foreground">No transactions</p>
          ) : (
            <ul className="max-h-56 space-y-1 overflow-y-auto">
              {transactions.map((t) => {
                const amount = signedSiteAmount(t, site.id);
                return (
                  <li key={t.id} className="flex items-center gap-2 text-xs">
                    <span className="shrink-0 tabular-nums text-muted-foreground">{t.transaction_date}</span>
                    <span className="min-w-0 flex-1 truncate">{t.description}</span>
                    <span
                      className={cn(
                        'shrink-0 tabular-nums',
                        amount > 0
                          ? 'text-green-600 dark:text-green-400'
                          : amount < 0
                            ? 'text-red-600 dark:text-red-400'
                            : 'text-muted-foreground',
                      )}
                    >
                      {amount > 0 ? '+' : ''}
                      {formatCurrency(amount)}
                    </span>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}

export function SitesPage() {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const mode = useUiStore((s) => s.balanceMode);
  const sites = usePokerSites();
  const categories = useBankrollCategories();
  const sessions = useDashboardSessions();
  const transactions = useSiteTransactions();
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [collapsed, setCollapsed] = useState<Set<string>>(() => new Set());
  const [openList, setOpenList] = useState<string | null>(null);
  const [form, setForm] = useState<{ site: PokerSite | null; parentId: string | null; key: number } | null>(null);

  const allSites = useMemo(() => sites.data ?? [], [sites.data]);
  const nonPlay = useMemo(() => nonPlaySiteIds(allSites), [allSites]);
  const categoryById = useMemo(() => new Map((categories.data ?? []).map((c) => [c.id, c])), [categories.data]);

  const balances = useMemo(() => {
    const result = new Map<string, number>();
    const buckets = bucketBySite(sessions.data ?? [], transactions.data ?? []);
    for (const site of allSites) {
      if (nonPlay.has(site.id)) continue;
      const rows = buckets.get(site.id) ?? { sessions: [], transactions: [] };
      result.set(
        site.id,
        mode === 'absolute'
          ? computeSiteBalanceByDate(site, rows.sessions, rows.transactions)
          : cumulativeSiteBalance(site, rows.sessions, rows.transactions),
      );
    }
    return result;
  }, [allSites, nonPlay, sessions.data, transactions.data, mode]);

  const topLevel = allSites.filter((s) => !s.parent_site_id);
  const childrenOf = (id: string) => allSites.filter((s) => s.parent_site_id === id);

  const openForm = (site: PokerSite | null, parentId: string | null = null) =>
    setForm((f) => ({ site, parentId, key: (f?.key ?? 0) + 1 }));

  const remove = async (site: PokerSite) => {
    if (!userId) return;
    const ok = await confirm({
      title: `Delete ${site.name}?`,
      description: 'This will also delete all sessions and sub-sites for this site.',
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok) return;
    try {
      await deleteRow(cache, 'poker_sites', userId, site.id);
    } catch (err) {
      console.error('[Quillarbent] Site delete failed:', err);
    }
  };

  const listFor = (site: PokerSite) =>
    openList === site.id ? (transactions.data ?? []).filter((t) => namesSite(t, site.id)) : null;

  const actions = (site: PokerSite) => (
    <div className="flex shrink-0 items-center">
      <Button
        variant={openList === site.id ? 'secondary' : 'ghost'}
        size="icon"
        className="h-8 w-8"
        title="View transactions"
        aria-label={`View transactions of ${site.name}`}
        aria-pressed={openList === site.id}
        onClick={() => setOpenList((id) => (id === site.id ? null : site.id))}
      >
        <ListOrdered className="h-4 w-4" />
      </Button>
      <Button
        variant="ghost"
        size="icon"
        className="h-8 w-8"
        aria-label={`Edit ${site.name}`}
        title="Edit"
        onClick={() => openForm(site)}
      >
        <Pencil className="h-4 w-4" />
      </Button>
      <Button
        variant="ghost"
        size="icon"
        className="h-8 w-8"
        aria-label={`Delete ${site.name}`}
        title="Delete"
        onClick={() => void remove(site)}
      >
        <Trash2 className="h-4 w-4" />
      </Button>
    </div>
  );

  const body = (site: PokerSite) => (
    <SiteCardBody
      site={site}
      balance={balances.get(site.id)}
      nonPlay={nonPlay.has(site.id)}
      category={site.bankroll_category_id ? categoryById.get(site.bankroll_category_id) : undefined}
      transactions={listFor(site)}
    />
  );

  return (
    <>
      <PageHeader title="Poker Sites" />
      <div className="space-y-4 p-4 md:p-6" data-testid="sites-page">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <p className="text-sm text-muted-foreground">
            Configure your poker sites, currencies, bankroll allocation, and custom fields.
          </p>
          <div className="flex items-center gap-2">
            <BalanceModeToggle />
            <Button size="sm" onClick={() => openForm(null)}>
              <Plus className="h-4 w-4" /> Add Site
            </Button>
          </div>
        </div>

        {sites.isSuccess && topLevel.length === 0 && (
          <Card>
            <CardContent className="p-6 text-center text-sm text-muted-foreground">No sites yet.</CardContent>
          </Card>
        )}

        <div className="grid items-start gap-4 lg:grid-cols-2 2xl:grid-cols-3">
          {topLevel.map((site) => {
            const subs = childrenOf(site.id);
            const expanded = !collapsed.has(site.id);
            return (
              <div key={site.id} className="space-y-2" data-testid="site-group">
                <Card className={cn(!site.is_active && 'opacity-60')} data-testid="site-card" data-site={site.name}>
                  <CardHeader className="flex flex-row items-center gap-2 space-y-0 p-4 pb-2">
                    <span className="h-3 w-3 shrink-0 rounded-full" style={{ backgroundColor: site.color }} />
                    <span className="min-w-0 flex-1 truncate font-semibold">{site.name}</span>
                    {subs.length > 0 && (
                      <>
                        <Badge variant="secondary" title="Sub-sites">
                          <Layers className="h-3 w-3" />
                          {subs.length}
                        </Badge>
                        <Button
                          variant="ghost"
                          size="icon"
                          className="h-8 w-8"
                          aria-label={expanded ? `Collapse ${site.name} sub-sites` : `Expand ${site.name} sub-sites`}
                          aria-expanded={expanded}
                          onClick={() =>
                            setCollapsed((c) => {
                              const next = new Set(c);
                              if (next.has(site.id)) next.delete(site.id);
                              else next.add(site.id);
                              return next;
                            })
                          }
                        >
                          {expanded ? <ChevronUp className="h-4 w-4" /> : <ChevronDown className="h-4 w-4" />}
                        </Button>
                      </>
                    )}
                    {actions(site)}
                  </CardHeader>
                  <CardContent className="space-y-3 p-4 pt-0">
                    {body(site)}
                    <Button
                      variant="outline"
                      size="sm"
                      className="w-full"
                      onClick={() => {
                        setCollapsed((c) => {
                          const next = new Set(c);
                          next.delete(site.id);
                          return next;
                        });
                        openForm(null, site.id);
                      }}
                    >
                      <Plus className="h-4 w-4" /> Add Sub-site
                    </Button>
                  </CardContent>
                </Card>
                {expanded && subs.length > 0 && (
                  <div className="ml-4 space-y-2 border-l-2 pl-3" data-testid="sub-sites">
                    {subs.map((sub) => (
                      <Card
                        key={sub.id}
                        className={cn('border-dashed', !sub.is_active && 'opacity-60')}
                        data-testid="site-card"
                        data-site={sub.name}
                      >
                        <CardHeader className="flex flex-row items-center gap-2 space-y-0 p-3 pb-2">
                          <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: sub.color }} />
                          <span className="min-w-0 flex-1 truncate font-medium">{sub.name}</span>
                          {actions(sub)}
                        </CardHeader>
                        <CardContent className="p-3 pt-0">{body(sub)}</CardContent>
                      </Card>
                    ))}
                  </div>
                )}
              </div>
            );
          })}
        </div>

        {form && (
          <SiteForm
            key={form.key}
            open
            site={form.site}
            sites={allSites}
            categories={categories.data ?? []}
            preselectedParentId={form.parentId}
            onDone={() => setForm(null)}
          />
        )}
        <ConfirmDialog />
      </div>
    </>
  );
}
