declare const __CLOUD_URL__: string;
declare const __CLOUD_PUBLISHABLE_KEY__: string;
declare const __APP_VERSION__: string;
