import type { RefObject } from 'react';
import { invoke, isHosted } from '@/host/bridge';
import { formatHours, toDateKey } from './format';

export type ExportFormat = 'currency' | 'number' | 'percent' | 'hours' | 'date' | 'text';

export interface ExportColumn {
  key: string;
  header: string;
  format?: ExportFormat;
}

export interface ExportSheet {
  name: string;
  columns: ExportColumn[];
  rows: Record<string, unknown>[];
}

export const CSV_MIME = 'text/csv;charset=utf-8;';
export const XLSX_MIME = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
export const PNG_MIME = 'image/png';

function numericValue(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

const groupedTwoDecimals = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** The text (or, for `number` columns, the number) written for one cell. */
export function formatExportCell(value: unknown, format?: ExportFormat): string | number {
  if (value === null || value === undefined || value === '') return '';
  const n = numericValue(value);
  switch (format) {
    case 'currency':
      if (n === null) return String(value);
      return `$${n < 0 ? '-' : ''}${groupedTwoDecimals.format(Math.abs(n))}`;
    case 'number':
      return n === null ? String(value) : n;
    case 'percent':
      return n === null ? String(value) : `${Math.round(n * 10) / 10}%`;
    case 'hours':
      return n === null ? String(value) : formatHours(n);
    default:
      return String(value);
  }
}

const FILE_NAME_STRIP = /[^a-zA-Z0-9\-_ ]/g;

function stripName(text: string): string {
  return String(text ?? '').replace(FILE_NAME_STRIP, '');
}

/** The base name used when a given one strips to nothing. */
export const DEFAULT_EXPORT_NAME = 'export';

/**
 * base-filter…-yyyy-MM-dd, every part stripped to letters, digits, "-", "_"
 * and spaces. A base that strips to nothing (a report named "???") gives way
 * to `fallback`.
 */
export function exportFileName(
  base: string,
  filters?: Record<string, string | null | undefined>,
  fallback: string = DEFAULT_EXPORT_NAME,
): string {
  const stripped = stripName(base).trim();
  const parts = [stripped || stripName(fallback).trim() || DEFAULT_EXPORT_NAME];
  for (const v of Object.values(filters ?? {})) {
    if (v === null || v === undefined || v === '') continue;
    const s = stripName(v);
    if (s) parts.push(s);
  }
  parts.push(toDateKey());
  return parts.join('-');
}

function fileNameWith(name: string, ext: string): string {
  const stripped = stripName(name).trim();
  return `${stripped || DEFAULT_EXPORT_NAME}.${ext}`;
}

// A spreadsheet program runs a text cell that starts with one of these as a
// formula. Such texts get a leading apostrophe unless they are plain numbers.
// Cells of the numeric formats hold text this program made from a number
// ("-12.3%", "-2h 30m") and are written as they are.
const FORMULA_START = /^[=+\-@\t\r]/;
const PLAIN_NUMBER = /^[+-]?(\d+(\.\d*)?|\.\d+)(e[+-]?\d+)?$/i;

export function neutraliseCsvText(text: string): string {
  if (FORMULA_START.test(text) && !PLAIN_NUMBER.test(text)) return `'${text}`;
  return text;
}

const NUMERIC_FORMATS: ReadonlySet<ExportFormat | undefined> = new Set(['currency', 'number', 'percent', 'hours']);

/** True when the cell's text was made by this program from a number (no formula guard needed). */
function madeFromNumber(value: unknown, format?: ExportFormat): boolean {
  return NUMERIC_FORMATS.has(format) && numericValue(value) !== null;
}

function quoted(text: string): string {
  return `"${text.replace(/"/g, '""')}"`;
}

/** A text field (header, sheet name, text cell): guarded against running as a formula. */
function csvField(value: string | number): string {
  return quoted(typeof value === 'number' ? String(value) : neutraliseCsvText(value));
}

function csvCell(value: unknown, format?: ExportFormat): string {
  const cell = formatExportCell(value, format);
  return madeFromNumber(value, format) ? quoted(String(cell)) : csvField(cell);
}

/** The CSV text of the sheets (without a byte-order mark). */
export function buildCsv(sheets: ExportSheet[]): string {
  const parts: string[] = [];
  for (const sheet of sheets) {
    const lines = [sheet.columns.map((c) => csvField(c.header ?? '')).join(',')];
    for (const row of sheet.rows) {
      lines.push(sheet.columns.map((c) => csvCell(row?.[c.key], c.format)).join(','));
    }
    if (sheets.length > 1) parts.push(csvField(sheet.name ?? ''));
    parts.push(lines.join('\n'));
  }
  return parts.join('\n\n');
}

const SHEET_NAME_FORBIDDEN = /[[\]:*?/\\]/g;

/**
 * Worksheet names a workbook accepts: at most 31 characters, none of [ ] : * ? / \,
 * not starting or ending with an apostrophe, not empty, and unique (ignoring case).
 */
export function safeSheetNames(names: string[]): string[] {
  const used = new Set<string>();
  return names.map((raw, i) => {
    let base = String(raw ?? '')
      .replace(SHEET_NAME_FORBIDDEN, ' ')
      .replace(/^'+|'+$/g, '')
      .trim();
    if (!base) base = `Sheet${i + 1}`;
    let name = base.slice(0, 31).trim();
    for (let n = 2; used.has(name.toLowerCase()); n++) {
      const suffix = ` (${n})`;
      name = base.slice(0, 31 - suffix.length).trim() + suffix;
    }
    used.add(name.toLowerCase());
    return name;
  });
}

/** The most characters a workbook cell holds. */
export const XLSX_CELL_LIMIT = 32767;
export const XLSX_CUT_MARKER = ' [… cut: too long for one spreadsheet cell]';

/** A cell text within the workbook's limit: a longer one is cut, ending in the marker. */
export function fitXlsxCell(value: string | number): string | number {
  if (typeof value !== 'string' || value.length <= XLSX_CELL_LIMIT) return value;
  return value.slice(0, XLSX_CELL_LIMIT - XLSX_CUT_MARKER.length) + XLSX_CUT_MARKER;
}

/** The XLSX bytes of the sheets. */
export async function buildXlsx(sheets: ExportSheet[]): Promise<Uint8Array> {
  const XLSX = await import('@e965/xlsx');
  const wb = XLSX.utils.book_new();
  const names = safeSheetNames(sheets.map((s) => s.name));
  sheets.forEach((sheet, i) => {
    const header = sheet.columns.map((c) => fitXlsxCell(c.header ?? ''));
    const body = sheet.rows.map((row) =>
      sheet.columns.map((c) => fitXlsxCell(formatExportCell(row?.[c.key], c.format))),
    );
    const aoa: (string | number)[][] = [header, ...body];
    const ws = XLSX.utils.aoa_to_sheet(aoa);
    ws['!cols'] = sheet.columns.map((_, ci) => {
      let longest = 0;
      for (const line of aoa) longest = Math.max(longest, String(line[ci] ?? '').length);
      return { wch: Math.min(longest + 2, 40) };
    });
    XLSX.utils.book_append_sheet(wb, ws, names[i]);
  });
  const out = XLSX.write(wb, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
  return new Uint8Array(out);
}

export async function exportCsv(sheets: ExportSheet[], filename: string): Promise<void> {
  if (!sheets || sheets.length === 0) return;
  const blob = new Blob([buildCsv(sheets)], { type: CSV_MIME });
  await saveExportFile(blob, fileNameWith(filename, 'csv'));
}

export async function exportXlsx(sheets: ExportSheet[], filename: string): Promise<void> {
  if (!sheets || sheets.length === 0) return;
  const bytes = await buildXlsx(sheets);
  const blob = new Blob([bytes as BlobPart], { type: XLSX_MIME });
  await saveExportFile(blob, fileNameWith(filename, 'xlsx'));
}

function isTransparent(color: string): boolean {
  const c = color.replace(/\s+/g, '').toLowerCase();
  return c === '' || c === 'transparent' || c === 'rgba(0,0,0,0)';
}

function canvasToBlob(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('toBlob returned null'))), PNG_MIME),
  );
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('the chart image could not be loaded'));
    img.src = url;
  });
}

async function svgToPng(svg: SVGSVGElement, background: string): Promise<Blob | null> {
  const rect = svg.getBoundingClientRect();
  const width = rect.width;
  const height = rect.height;
  if (!width || !height) return null;
  const copy = svg.cloneNode(true) as SVGSVGElement;
  copy.setAttribute('width', String(width));
  copy.setAttribute('height', String(height));
  copy.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
  const text = new XMLSerializer().serializeToString(copy);
  const url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml;charset=utf-8' }));
  try {
    const img = await loadImage(url);
    const canvas = document.createElement('canvas');
    canvas.width = width * 2;
    canvas.height = height * 2;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('no 2D canvas');
    ctx.scale(2, 2);
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, width, height);
    ctx.drawImage(img, 0, 0);
    return await canvasToBlob(canvas);
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function exportPng(ref: RefObject<HTMLElement | null> | undefined, filename: string): Promise<void> {
  const el = ref?.current;
  if (!el) return;
  try {
    const computed = getComputedStyle(el).backgroundColor;
    const background = isTransparent(computed) ? '#ffffff' : computed;
    const svg = el.querySelector('svg');
    let blob: Blob | null;
    if (svg) {
      blob = await svgToPng(svg, background);
    } else {
      const { default: html2canvas } = await import('html2canvas-pro');
      const canvas = await html2canvas(el, { scale: 2 });
      blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, PNG_MIME));
    }
    if (!blob) return;
    await saveExportFile(blob, fileNameWith(filename, 'png'));
  } catch (err) {
    console.error('PNG export failed:', err);
    throw err;
  }
}

const FILTER_NAMES: Record<string, string> = { csv: 'CSV', xlsx: 'Excel', png: 'Image' };

/**
 * Saves through the host's save dialog when hosted, as a browser download
 * otherwise. A cancelled dialog ends quietly; a failed save is logged and
 * thrown, so the screen can tell the user.
 */
export async function saveExportFile(blob: Blob, filename: string): Promise<void> {
  if (isHosted()) {
    const dot = filename.lastIndexOf('.');
    const ext = dot >= 0 ? filename.slice(dot + 1) : '';
    try {
      const path = await invoke<string | null>('plugin:dialog|save', {
        options: {
          defaultPath: filename,
          filters: [{ name: FILTER_NAMES[ext.toLowerCase()] ?? 'File', extensions: [ext] }],
        },
      });
      if (!path) return;
      const bytes = new Uint8Array(await blob.arrayBuffer());
      await invoke('plugin:fs|write_file', bytes, { headers: { path: encodeURIComponent(path) } });
    } catch (err) {
      console.error('Native save failed:', err);
      throw err;
    }
    return;
  }
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = filename;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  URL.revokeObjectURL(url);
}
