import { useMemo, useState, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Pencil, Plus, Trash2 } from 'lucide-react';
import { Button } from '@/ui/button';
import { PageHeader } from '@/ui/PageHeader';
import { Card, CardContent } from '@/ui/card';
import { formatCurrency, formatStakes } from '@/ui/format';
import { useConfirmDialog } from '@/ui/useConfirmDialog';
import { useAuthStore } from '@/data/authStore';
import {
  deleteRow,
  useBankrollCategories,
  useBuyIns,
  useSeedDefaultTransactionTypes,
  useStakes,
  useTransactionTypes,
  type BankrollTable,
} from './queries';
import { BuyInForm, CategoryForm, InlineAddType, StakeForm, TransactionTypeForm } from './VocabularyForms';
import { capitalize, sortStakes } from './vocabulary';
import type { BankrollCategory, StakesConfig, TournamentBuyIn, TransactionType } from './types';

type Editing =
  | { kind: 'category'; row: BankrollCategory | null }
  | { kind: 'stake'; row: StakesConfig | null }
  | { kind: 'buy-in'; row: TournamentBuyIn | null }
  | { kind: 'type'; row: TransactionType }
  | null;

function Section({
  title,
  text,
  action,
  children,
  testId,
}: {
  title: string;
  text: string;
  action?: ReactNode;
  children: ReactNode;
  testId: string;
}) {
  return (
    <section className="space-y-3" data-testid={testId}>
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <h2 className="text-base font-semibold">{title}</h2>
          <p className="text-sm text-muted-foreground">{text}</p>
        </div>
        {action}
      </div>
      {children}
    </section>
  );
}

function Empty({ children }: { children: ReactNode }) {
  return (
    <Card>
      <CardContent className="p-6 text-center text-sm text-muted-foreground">{children}</CardContent>
    </Card>
  );
}

function IconButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <Button variant="ghost" size="icon" className="h-7 w-7" aria-label={label} title={label} onClick={onClick}>
      {children}
    </Button>
  );
}

/** A rounded chip whose edit and delete buttons show while the pointer is over it. */
function Chip({ label, onEdit, onDelete }: { label: string; onEdit: () => void; onDelete: () => void }) {
  return (
    <li
      className="group inline-flex h-8 items-center gap-1 rounded-full border bg-card px-3 text-sm hover:pr-1 focus-within:pr-1"
      data-testid="chip"
    >
      <span className="font-medium" data-testid="chip-label">
        {label}
      </span>
      <span className="flex w-0 overflow-hidden group-focus-within:w-auto group-hover:w-auto">
        <IconButton label={`Edit ${label}`} onClick={onEdit}>
          <Pencil className="h-3.5 w-3.5" />
        </IconButton>
        <IconButton label={`Delete ${label}`} onClick={onDelete}>
          <Trash2 className="h-3.5 w-3.5" />
        </IconButton>
      </span>
    </li>
  );
}

export function CategoriesPage() {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const categories = useBankrollCategories();
  const stakes = useStakes();
  const buyIns = useBuyIns();
  const types = useTransactionTypes();
  useSeedDefaultTransactionTypes(types);
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [editing, setEditing] = useState<Editing>(null);
  // a new key per opening, so a form starts from its row every time
  const [formKey, setFormKey] = useState(0);
  const open = (next: Editing) => {
    setFormKey((k) => k + 1);
    setEditing(next);
  };
  const done = () => setEditing(null);

  const orderedStakes = useMemo(() => sortStakes(stakes.data ?? []), [stakes.data]);

  const remove = async (table: BankrollTable, id: string, title: string, description: string) => {
    if (!userId) return;
    const ok = await confirm({ title, description, confirmLabel: 'Delete', variant: 'destructive' });
    if (!ok) return;
    try {
      await deleteRow(cache, table, userId, id);
    } catch (err) {
      console.error('[Quillarbent] Delete failed:', err);
    }
  };

  return (
    <>
      <PageHeader title="Categories & Types" />
      <div className="mx-auto max-w-5xl space-y-8 p-4 md:p-6" data-testid="categories-page">
        <Section
          testId="categories-section"
          title="Bankroll Categories"
          text="Create custom categories to organize your bankroll. Assign poker sites and offsite funds to categories."
          action={
            <Button size="sm" onClick={() => open({ kind: 'category', row: null })}>
              <Plus className="h-4 w-4" /> Add Category
            </Button>
          }
        >
          {categories.isSuccess && categories.data.length === 0 ? (
            <Empty>
              No categories yet. Create categories like "Active Bankroll", "Reserve", or "Withdrawn Profit" to organize
              your funds.
            </Empty>
          ) : (
            <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
              {(categories.data ?? []).map((c) => (
                <Card key={c.id} data-testid="category-card">
                  <CardContent className="space-y-1 p-4">
                    <div className="flex items-center gap-2">
                      <span className="h-3 w-3 shrink-0 rounded-full" style={{ backgroundColor: c.color }} />
                      <span className="min-w-0 flex-1 truncate font-medium">{c.name}</span>
                      <IconButton label={`Edit ${c.name}`} onClick={() => open({ kind: 'category', row: c })}>
                        <Pencil className="h-3.5 w-3.5" />
                      </IconButton>
                      <IconButton
                        label={`Delete ${c.name}`}
                        onClick={() =>
                          void remove(
                            'bankroll_categories',
                            c.id,
                            `Delete category "${c.name}"?`,
                            'This action cannot be undone.',
                          )
                        }
                      >
                        <Trash2 className="h-3.5 w-3.5" />
                      </IconButton>
                    </div>
                    {c.description && <p className="text-sm text-muted-foreground">{c.description}</p>}
                  </CardContent>
                </Card>
              ))}
            </div>
          )}
        </Section>

        <Section
          testId="stakes-section"
          title="Stakes"
          text="Manage the stake levels available in session forms and reports. Used to calculate BB/100."
          action={
            <Button size="sm" onClick={() => open({ kind: 'stake', row: null })}>
              <Plus className="h-4 w-4" /> Add Stake
            </Button>
          }
        >
          {stakes.isSuccess && orderedStakes.length === 0 ? (
            <Empty>No stakes configured yet. They will be auto-created on your next visit.</Empty>
          ) : (
            <ul className="flex flex-wrap gap-2">
              {orderedStakes.map((s) => {
                const label = formatStakes(s);
                return (
                  <Chip
                    key={s.id}
                    label={label}
                    onEdit={() => open({ kind: 'stake', row: s })}
                    onDelete={() =>
                      void remove(
                        'stakes_config',
                        s.id,
                        `Delete stake "${label}"?`,
                        'Sessions using this stake will have their stake cleared.',
                      )
                    }
                  />
                );
              })}
            </ul>
          )}
        </Section>

        <Section
          testId="buy-ins-section"
          title="Tournament Buy-ins"
          text="Preset buy-in amounts offered in the buy-in dropdown when tracking tournaments. You can still type any amount."
          action={
            <Button size="sm" onClick={() => open({ kind: 'buy-in', row: null })}>
              <Plus className="h-4 w-4" /> Add Buy-in
            </Button>
          }
        >
          {buyIns.isSuccess && buyIns.data.length === 0 ? (
            <Empty>No buy-ins yet. Add the amounts you play most, like $5.50, $11, or $22.</Empty>
          ) : (
            <ul className="flex flex-wrap gap-2">
              {(buyIns.data ?? []).map((b) => {
                const label = formatCurrency(Number(b.amount));
                return (
                  <Chip
                    key={b.id}
                    label={label}
                    onEdit={() => open({ kind: 'buy-in', row: b })}
                    onDelete={() =>
                      void remove(
                        'tournament_buy_ins',
                        b.id,
                        `Delete buy-in "${label}"?`,
                        'Existing sessions are not affected.',
                      )
                    }
                  />
                );
              })}
            </ul>
          )}
        </Section>

        <Section
          testId="types-section"
          title="Transaction Types"
          text="Manage the types available in asset transaction and transfer forms."
        >
          <ul className="flex flex-wrap items-center gap-2">
            {(types.data ?? []).map((t) => (
              <Chip
                key={t.id}
                label={capitalize(t.name)}
                onEdit={() => open({ kind: 'type', row: t })}
                onDelete={() =>
                  void remove('transaction_types', t.id, `Delete type "${t.name}"?`, 'This action cannot be undone.')
                }
              />
            ))}
            <li>
              <InlineAddType />
            </li>
          </ul>
        </Section>

        {editing?.kind === 'category' && <CategoryForm key={formKey} open row={editing.row} onDone={done} />}
        {editing?.kind === 'stake' && <StakeForm key={formKey} open row={editing.row} onDone={done} />}
        {editing?.kind === 'buy-in' && <BuyInForm key={formKey} open row={editing.row} onDone={done} />}
        {editing?.kind === 'type' && <TransactionTypeForm key={formKey} open row={editing.row} onDone={done} />}
        <ConfirmDialog />
      </div>
    </>
  );
}
