// Sign-in gate and deep-link handling from the data layer.
export { AuthGate } from '@/data/AuthGate';
export { DeepLinkListener } from '@/data/deepLinks';
export { ResetPasswordPage } from '@/data/ResetPasswordPage';
