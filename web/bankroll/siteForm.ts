// The site form's values and what it writes.
import { makeSlug } from '@/ui/format';
import { numberOr } from './vocabulary';
import type { CurrencyUnit, CustomFieldDef, CustomFieldType, PokerSite } from './types';

export const DEFAULT_SITE_COLOR = '#6366f1';

export interface SiteDraft {
  name: string;
  color: string;
  starting_balance: string;
  currency_unit: CurrencyUnit | string;
  exchange_rate: string;
  bankroll_category_id: string;
  bankroll_allocation_pct: string;
  is_active: boolean;
  is_non_play: boolean;
  parent_site_id: string;
  custom_fields_schema: CustomFieldDef[];
}

const text = (v: unknown, ifNull: string) => (v === null || v === undefined ? ifNull : String(v));

/** The form's starting values: the site's, or those of a new site (under a preselected parent). */
export function siteDraft(site: PokerSite | null | undefined, parentId?: string | null): SiteDraft {
  return {
    name: site?.name ?? '',
    color: site?.color || DEFAULT_SITE_COLOR,
    starting_balance: text(site?.starting_balance, ''),
    currency_unit: site?.currency_unit || 'USD',
    exchange_rate: text(site?.exchange_rate, '1'),
    bankroll_category_id: site?.bankroll_category_id ?? '',
    bankroll_allocation_pct: site ? text(site.bankroll_allocation_pct, '100') : '100',
    is_active: site?.is_active ?? true,
    is_non_play: site?.is_non_play ?? false,
    parent_site_id: site ? (site.parent_site_id ?? '') : (parentId ?? ''),
    custom_fields_schema: (site?.custom_fields_schema ?? []).map((f) => ({ ...f })),
  };
}

/**
 * The columns a save writes. Empty or unreadable numbers take the defaults:
 * start 0, rate 1 (0 too), allocation 100 (0 stays 0). The slug follows the
 * name on every save.
 */
export function siteValues(d: SiteDraft) {
  const rate = numberOr(d.exchange_rate, 1);
  return {
    name: d.name,
    slug: makeSlug(d.name),
    color: d.color,
    starting_balance: numberOr(d.starting_balance, 0),
    currency_unit: d.currency_unit,
    exchange_rate: rate === 0 ? 1 : rate,
    bankroll_category_id: d.bankroll_category_id || null,
    bankroll_allocation_pct: numberOr(d.bankroll_allocation_pct, 100),
    is_active: d.is_active,
    is_non_play: d.is_non_play,
    custom_fields_schema: d.custom_fields_schema.map((f) =>
      f.type === 'select'
        ? { key: f.key, label: f.label, type: f.type, options: f.options ?? [] }
        : { key: f.key, label: f.label, type: f.type },
    ),
    parent_site_id: d.parent_site_id || null,
  };
}

/**
 * The sites a site may be placed under: top-level sites other than itself,
 * and only while it has no sub-sites of its own (one level of nesting).
 */
export function parentChoices<T extends Pick<PokerSite, 'id' | 'parent_site_id'>>(
  sites: readonly T[],
  editedId?: string | null,
): T[] {
  if (editedId && sites.some((s) => s.parent_site_id === editedId)) return [];
  return sites.filter((s) => !s.parent_site_id && s.id !== editedId);
}

/** Comma-separated options: trimmed, empty pieces dropped. */
export function parseOptionList(textValue: string): string[] {
  return textValue
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p !== '');
}

export function relabelField(field: CustomFieldDef, label: string): CustomFieldDef {
  return { ...field, label, key: makeSlug(label) };
}

export function retypeField(field: CustomFieldDef, type: CustomFieldType): CustomFieldDef {
  return { ...field, type };
}
