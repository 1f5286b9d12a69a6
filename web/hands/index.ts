// Hand histories: readers, replay frames, evaluator and equity, positions and results.

export type * from './types';
export * from './time';
export * from './textParser';
export * from './xmlParser';
export { parseHands } from './parseHands';
export * from './evaluator';
export * from './equity';
export * from './frames';
export * from './positions';
export * from './results';
export * from './format';
