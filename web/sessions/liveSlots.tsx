// Places on the Sessions page that live play fills: the live card, the alarm
// card, their dialogs and the two start buttons. Empty until that lands.
import type { ComponentType } from 'react';

export interface LiveSlots {
  /** Cards shown above the figures (live session, alarms). */
  Cards: ComponentType | null;
  /** Buttons shown beside "Log Session". */
  Buttons: ComponentType | null;
}

export const liveSlots: LiveSlots = { Cards: null, Buttons: null };
