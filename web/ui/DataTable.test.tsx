// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ColumnDef } from '@tanstack/react-table';
import { DataTable } from './DataTable';

afterEach(cleanup);

interface Row {
  id: string;
  name: string | null;
  amount: number;
}

const columns: ColumnDef<Row, unknown>[] = [
  { accessorKey: 'name', header: 'Name' },
  { accessorKey: 'amount', header: 'Amount' },
];

const rows = (n: number, name = (i: number) => `row ${i}`): Row[] =>
  Array.from({ length: n }, (_, i) => ({ id: `r${i}`, name: name(i), amount: i }));

const pager = () => screen.queryByTestId('pager')?.querySelector('span')?.textContent ?? null;

describe('DataTable paging and search', () => {
  it.each([
    [20, '', null],
    [21, '', 'Page 1 of 2 (21 rows)'],
    [45, 'match', null],
    [120, 'match', 'Page 1 of 2 (120 rows)'],
  ])('%d rows, search %j → pager %j', (n, search, expected) => {
    // every fourth row of 120 (30) or every ninth of 45 (5) matches
    const every = n === 45 ? 9 : 4;
    render(
      <DataTable
        columns={columns}
        data={rows(n, (i) => (i % every === 0 ? `Match ${i}` : `other ${i}`))}
        searchColumn="name"
      />,
    );
    if (search) fireEvent.change(screen.getByPlaceholderText('Search...'), { target: { value: search } });
    expect(pager()).toBe(expected);
  });

  it('hides rows without a value while searching and shows the empty state', () => {
    render(<DataTable columns={columns} data={[{ id: 'a', name: null, amount: 1 }]} searchColumn="name" />);
    fireEvent.change(screen.getByPlaceholderText('Search...'), { target: { value: 'x' } });
    expect(screen.getByText('No data available.')).toBeTruthy();
  });
});

describe('DataTable selection', () => {
  it('keeps selections across pages and deletes after confirmation', async () => {
    const onBulkDelete = vi.fn();
    render(<DataTable columns={columns} data={rows(25)} pageSize={20} onBulkDelete={onBulkDelete} />);
    const boxes = () => screen.getAllByRole('checkbox', { name: 'Select row' });
    fireEvent.click(boxes()[0]);
    fireEvent.click(screen.getByLabelText('Next page'));
    fireEvent.click(boxes()[0]);
    expect(screen.getByTestId('selection-bar').textContent).toContain('2 selected');
    // header box: indeterminate on this page (1 of 5) → clears the page
    const header = screen.getByRole('checkbox', { name: 'Select page' });
    expect(header.getAttribute('aria-checked')).toBe('mixed');
    fireEvent.click(header);
    expect(screen.getByTestId('selection-bar').textContent).toContain('1 selected');

    fireEvent.click(within(screen.getByTestId('selection-bar')).getByText('Delete'));
    expect(await screen.findByText('Delete 1 selected row?')).toBeTruthy();
    fireEvent.click(screen.getByText('Cancel'));
    expect(onBulkDelete).not.toHaveBeenCalled();
    expect(screen.getByTestId('selection-bar').textContent).toContain('1 selected');

    fireEvent.click(within(screen.getByTestId('selection-bar')).getByText('Delete'));
    fireEvent.click(within(await screen.findByRole('alertdialog')).getByText('Delete'));
    await vi.waitFor(() => expect(onBulkDelete).toHaveBeenCalledTimes(1));
    expect(onBulkDelete).toHaveBeenCalledWith(['r0']);
    expect(screen.queryByTestId('selection-bar')).toBeNull();
  });
});
