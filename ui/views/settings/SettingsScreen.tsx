// The settings screen: account, subscription, security, manual mode, options, proxy, support.
import { useEffect } from 'react';
import { m } from 'framer-motion';
import { actions } from '../hooks';
import { onWindowFocusGained } from '../../model/shell';
import { ScreenHeader, screenStyles } from '../components/ScreenHeader';
import { AccountSection, SubscriptionSection } from './AccountCards';
import { SecuritySection } from './SecuritySection';
import { ManualSection, OptionsSection } from './ConnectionSections';
import { ProxySection, SupportSection } from './TelegramSections';
import { Section } from './Section';
import styles from './SettingsScreen.module.css';

interface Props {
  onBack: () => void;
  onOpenPayment: () => void;
}

export function SettingsScreen({ onBack, onOpenPayment }: Props) {
  // A link made in Telegram shows as soon as the user comes back to the window.
  useEffect(() => {
    void actions().checkTelegramLinked();
    return onWindowFocusGained(() => void actions().checkTelegramLinked());
  }, []);

  return (
    <div className={screenStyles.screen}>
      <ScreenHeader title="Настройки" onBack={onBack} />
      <div className={screenStyles.content}>
        <AccountSection />
        <SubscriptionSection onOpenPayment={onOpenPayment} />
        <SecuritySection />
        <ManualSection />
        <OptionsSection />
        <ProxySection />
        <SupportSection />
        <Section delay={0.4}>
          <m.button
            type="button"
            className={styles.logoutBtn}
            whileTap={{ scale: 0.98 }}
            onClick={() => void actions().logout()}
          >
            Выйти из аккаунта
          </m.button>
        </Section>
        <m.div initial={{ opacity: 0, y: 10 }} animate={{ opacity: 1, y: 0 }} transition={{ delay: 0.45, duration: 0.3 }}>
          <p className={styles.version}>KORVEN v1.2.8</p>
        </m.div>
      </div>
    </div>
  );
}
