// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { Dialog, DialogContent, openDialogStack } from './dialog';
import { useConfirmDialog, type ConfirmOptions } from './useConfirmDialog';

afterEach(cleanup);

const escape = () => fireEvent.keyDown(document, { key: 'Escape' });

function Stack({ unsaved = false }: { unsaved?: boolean }) {
  const [outer, setOuter] = useState(true);
  const [inner, setInner] = useState(false);
  const { confirm, ConfirmDialog } = useConfirmDialog();
  return (
    <>
      <Dialog open={outer} onOpenChange={setOuter}>
        <DialogContent onClose={() => setOuter(false)}>
          <form data-unsaved={unsaved ? 'true' : undefined}>outer</form>
          <button onClick={() => void confirm({ title: 'Sure?' })}>ask</button>
          <button onClick={() => setInner(true)}>more</button>
          <Dialog open={inner} onOpenChange={setInner}>
            <DialogContent>inner</DialogContent>
          </Dialog>
        </DialogContent>
      </Dialog>
      <ConfirmDialog />
    </>
  );
}

describe('Dialog', () => {
  it('one Escape closes only the topmost dialog', () => {
    render(<Stack />);
    fireEvent.click(screen.getByText('more'));
    expect(openDialogStack).toHaveLength(2);
    escape();
    expect(screen.queryByText('inner')).toBeNull();
    expect(screen.getByText('outer')).toBeTruthy();
    escape();
    expect(screen.queryByText('outer')).toBeNull();
    expect(openDialogStack).toHaveLength(0);
  });

  it('a dialog and one inside it opened together stack parent first', () => {
    function Both() {
      const [outer, setOuter] = useState(true);
      const [inner, setInner] = useState(true);
      return (
        <Dialog open={outer} onOpenChange={setOuter}>
          <DialogContent>
            outer
            <Dialog open={inner} onOpenChange={setInner}>
              <DialogContent>inner</DialogContent>
            </Dialog>
          </DialogContent>
        </Dialog>
      );
    }
    render(<Both />);
    escape();
    expect(screen.queryByText('inner')).toBeNull();
    expect(screen.getByText('outer')).toBeTruthy();
    escape();
    expect(screen.queryByText('outer')).toBeNull();
    expect(openDialogStack).toHaveLength(0);
  });

  it('with a confirmation open, Escape closes only the confirmation', () => {
    render(<Stack />);
    fireEvent.click(screen.getByText('ask'));
    expect(screen.getByText('Sure?')).toBeTruthy();
    escape();
    expect(screen.queryByText('Sure?')).toBeNull();
    expect(screen.getByText('outer')).toBeTruthy();
  });

  it('unsaved input ignores Escape and backdrop clicks; the close button still closes', () => {
    render(<Stack unsaved />);
    fireEvent.click(screen.getByText('more'));
    escape(); // inner has no unsaved marker of its own
    expect(screen.queryByText('inner')).toBeNull();
    escape();
    expect(screen.getByText('outer')).toBeTruthy();
    const backdrop = document.querySelector('[data-dialog-backdrop]')!;
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(screen.getByText('outer')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Close'));
    expect(screen.queryByText('outer')).toBeNull();
  });

  it('a backdrop click closes; a click inside the panel or a drag out of it does not', () => {
    const onOpenChange = vi.fn();
    render(
      <Dialog open onOpenChange={onOpenChange}>
        <DialogContent>panel</DialogContent>
      </Dialog>,
    );
    const backdrop = document.querySelector('[data-dialog-backdrop]')!;
    fireEvent.mouseDown(screen.getByText('panel'));
    fireEvent.click(screen.getByText('panel'));
    fireEvent.mouseDown(screen.getByText('panel'));
    fireEvent.click(backdrop);
    expect(onOpenChange).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});

describe('useConfirmDialog', () => {
  let ask: (o: ConfirmOptions) => Promise<boolean>;
  function Host() {
    const { confirm, ConfirmDialog } = useConfirmDialog();
    ask = confirm;
    return <ConfirmDialog />;
  }

  it.each([
    ['confirm', () => fireEvent.click(screen.getByText('Delete')), true],
    ['cancel', () => fireEvent.click(screen.getByText('Keep')), false],
    ['escape', escape, false],
  ])('%s settles the promise', async (_name, act_, expected) => {
    render(<Host />);
    let p!: Promise<boolean>;
    act(() => {
      p = ask({ title: 'Delete it?', confirmLabel: 'Delete', cancelLabel: 'Keep', variant: 'destructive' });
    });
    act_();
    await expect(p).resolves.toBe(expected);
    expect(screen.queryByText('Delete it?')).toBeNull();
  });

  it('unmounting or asking again settles the earlier question with false', async () => {
    const { unmount } = render(<Host />);
    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = ask({ title: 'One' });
    });
    act(() => {
      second = ask({ title: 'Two' });
    });
    await expect(first).resolves.toBe(false);
    expect(screen.getByText('Two')).toBeTruthy();
    unmount();
    await expect(second).resolves.toBe(false);
  });
});
