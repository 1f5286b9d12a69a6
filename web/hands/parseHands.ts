// Single entry point: picks the reader by looking at the text.

import type { ParsedHand } from './types';
import { parseTextHands } from './textParser';
import { isHandHistoryXml, isSessionXml, parseHandHistoryXml, parseSessionXml } from './xmlParser';

/** Every hand in a text, whatever its layout; never fails (an unreadable text gives no hands). */
export function parseHands(text: string): ParsedHand[] {
  try {
    const t = typeof text === 'string' ? text : '';
    if (isHandHistoryXml(t)) return parseHandHistoryXml(t);
    if (isSessionXml(t)) return parseSessionXml(t);
    return parseTextHands(t);
  } catch {
    return [];
  }
}
