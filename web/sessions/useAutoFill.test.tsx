// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { useAutoFill } from './useAutoFill';

afterEach(cleanup);

function Field({ site, balance }: { site: string; balance: string | null }) {
  const [value, setValue] = useState('0');
  useAutoFill(site, balance, value, setValue);
  const filled = balance !== null && value === balance;
  return (
    <label>
      {filled ? 'auto' : 'typed'}
      <input aria-label="amount" value={value} onChange={(e) => setValue(e.target.value)} />
    </label>
  );
}

const amount = () => (screen.getByLabelText('amount') as HTMLInputElement).value;

describe('auto-filled balance', () => {
  it('fills on arrival, refills on a refetch while untouched, and marks the field', () => {
    const { rerender } = render(<Field site="a" balance={null} />);
    expect(amount()).toBe('0');
    rerender(<Field site="a" balance="1000" />);
    expect(amount()).toBe('1000');
    expect(screen.getByText('auto')).toBeTruthy();
    rerender(<Field site="a" balance="1050" />);
    expect(amount()).toBe('1050');
  });

  it('never overwrites typed input on a later refetch; another site fills again', () => {
    const { rerender } = render(<Field site="a" balance="1000" />);
    act(() => {
      fireEvent.change(screen.getByLabelText('amount'), { target: { value: '1234' } });
    });
    rerender(<Field site="a" balance="1100" />);
    expect(amount()).toBe('1234');
    expect(screen.getByText('typed')).toBeTruthy();
    rerender(<Field site="b" balance="300" />);
    expect(amount()).toBe('300');
  });
});
