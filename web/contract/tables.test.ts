// The front end's table registry against the database's own catalogue: a
// column added to the schema and not to the registry (or the other way
// round, or with another type or nullability) fails here.
import { describe, expect, it } from 'vitest';
import { allColumns, COMMON_COLUMNS, TABLE_NAMES, TABLES, type TableEntry } from '@/data/tables';
import { sql } from './helpers';

const KIND_OF_UDT: Record<string, string> = {
  uuid: 'uuid',
  text: 'text',
  date: 'date',
  timestamptz: 'timestamptz',
  numeric: 'numeric',
  int4: 'integer',
  bool: 'boolean',
  jsonb: 'jsonb',
  _text: 'text[]',
};

interface CatalogueColumn {
  table: string;
  column: string;
  kind: string;
  nullable: boolean;
  generated: boolean;
}

const catalogue: CatalogueColumn[] = sql(
  `select c.relname, a.attname, t.typname, not a.attnotnull, a.attgenerated <> ''
     from pg_attribute a
     join pg_class c on c.oid = a.attrelid
     join pg_namespace n on n.oid = c.relnamespace
     join pg_type t on t.oid = a.atttypid
    where n.nspname = 'public' and c.relkind = 'r' and a.attnum > 0 and not a.attisdropped
    order by c.relname, a.attnum`,
)
  .split('\n')
  .filter(Boolean)
  .map((line) => {
    const [table, column, udt, nullable, generated] = line.split('|');
    return { table, column, kind: KIND_OF_UDT[udt] ?? udt, nullable: nullable === 't', generated: generated === 't' };
  });

function registryColumn(entry: TableEntry, column: string): string {
  const spec = (COMMON_COLUMNS as Record<string, string>)[column] ?? entry.columns[column];
  return spec ?? '(missing)';
}

describe('table registry', () => {
  it('names exactly the tables of the public schema', () => {
    const tables = [...new Set(catalogue.map((c) => c.table))].sort();
    expect([...TABLE_NAMES].sort()).toEqual(tables);
  });

  it.each(TABLE_NAMES)('%s: every column with its type and nullability, computed ones marked', (name) => {
    const entry: TableEntry = TABLES[name];
    const columns = catalogue.filter((c) => c.table === name);
    expect(allColumns(name).sort()).toEqual(columns.map((c) => c.column).sort());
    for (const c of columns) {
      expect(`${c.column}: ${registryColumn(entry, c.column)}`).toBe(`${c.column}: ${c.kind}${c.nullable ? '?' : ''}`);
    }
    expect([...(entry.computed ?? [])].sort()).toEqual(
      columns
        .filter((c) => c.generated)
        .map((c) => c.column)
        .sort(),
    );
  });

  it('marks as writable exactly the tables signed-in users may insert into', () => {
    const insertable = sql(
      `select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
        where n.nspname = 'public' and c.relkind = 'r' and has_table_privilege('authenticated', c.oid, 'INSERT')
        order by c.relname`,
    ).split('\n');
    expect(TABLE_NAMES.filter((t) => (TABLES[t] as TableEntry).writable).sort()).toEqual(insertable);
  });
});
